#include "private/ChannelMonitor.h"

#include "private/EngineError.h"

#include <OstrelLAN/OstrelException.h>

#include <cerrno>

namespace KelmOstrel {
namespace {

[[noreturn]] void raiseThreadLibraryFailure(int errorNumber, const char* message, const char* sourceFile,
                                           int sourceLine)
{
    OstrelException error = engineError<OstrelException>(UNKNOWN_ERROR, sourceFile, sourceLine);
    error.protocolErrorCode = errorNumber;
    error.message = message;
    throw error;
}

} // namespace

ChannelMonitor::ChannelMonitor() : quit(false), condition(nullptr), mutex(nullptr), holder(0)
{
    if (kelm_pthread_cond_init(&condition, nullptr) < 0)
        raiseThreadLibraryFailure(errno, "Failed on pthread_cond_init. protocolErrorCode is errno.", __FILE__,
                                  __LINE__);
    if (kelm_pthread_mutex_init(&mutex, nullptr) < 0) {
        const int errorNumber = errno;
        kelm_pthread_cond_destroy(&condition);
        raiseThreadLibraryFailure(errorNumber, "Failed on pthread_mutex_init. protocolErrorCode is errno.",
                                  __FILE__, __LINE__);
    }
}

ChannelMonitor::~ChannelMonitor()
{
    kelm_pthread_mutex_destroy(&mutex);
    kelm_pthread_cond_destroy(&condition);
}

void ChannelMonitor::Lock()
{
    kelm_pthread_mutex_lock(&mutex);
    holder = kelm_pthread_self();
}

void ChannelMonitor::Unlock()
{
    holder = 0;
    kelm_pthread_mutex_unlock(&mutex);
}

void ChannelMonitor::Wait()
{
    holder = 0;
    const int result = kelm_pthread_cond_wait(&condition, &mutex);
    if (result != 0) {
        OstrelException error = engineError<OstrelException>(UNKNOWN_ERROR, __FILE__, __LINE__);
        error.systemMessage = "pthread_cond_wait() failed!";
        throw error;
    }
    holder = kelm_pthread_self();
}

void ChannelMonitor::Signal()
{
    kelm_pthread_cond_broadcast(&condition);
}

void ChannelMonitor::AssertHeld() const
{
    if (!IsHeldByCaller())
        throw engineError<OstrelException>(BUSY, __FILE__, __LINE__);
}

bool ChannelMonitor::IsHeldByCaller() const
{
    return holder.load() == kelm_pthread_self();
}

} // namespace KelmOstrel

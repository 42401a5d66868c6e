#include "host/Interruption.h"

#include "host/ErrorReport.h"

#include <atomic>
#include <cstdlib>

namespace OstrelClient {

namespace {

static_assert(ATOMIC_INT_LOCK_FREE == 2 && ATOMIC_BOOL_LOCK_FREE == 2,
              "the interrupt handler needs lock-free atomics");

std::atomic<int> abortableDepth{0};
std::atomic<bool> interruptRequested{false};

} // namespace

bool Interruption::requested()
{
    return interruptRequested.load();
}

Interruption::AbortableScope::AbortableScope()
{
    if (abortableDepth.fetch_add(1) == 0)
        interruptRequested.store(false);
}

Interruption::AbortableScope::~AbortableScope()
{
    abortableDepth.fetch_sub(1);
}

void Interruption::onInterrupt() noexcept
{
    if (abortableDepth.load() == 0 || interruptRequested.exchange(true))
        std::_Exit(kExitInterrupted);
}

} // namespace OstrelClient

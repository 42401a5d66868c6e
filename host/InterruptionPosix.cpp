#include "host/Interruption.h"

#include "host/ErrorReport.h"

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace OstrelClient {

namespace {

extern "C" void handleInterruptSignal(int)
{
    Interruption::onInterrupt();
}

} // namespace

void Interruption::install()
{
    struct sigaction action {};
    action.sa_handler = handleInterruptSignal;
    sigemptyset(&action.sa_mask);
    // Restarted calls: the main thread notices the request at its next tick, not by EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
}

void Interruption::writeAtOnce(const char* text, std::size_t size) noexcept
{
    while (size > 0) {
        ssize_t written = ::write(STDERR_FILENO, text, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        text += written;
        size -= static_cast<std::size_t>(written);
    }
}

void Interruption::endProcess() noexcept
{
    // Async-signal-safe, unlike exit: the handler calls it.
    _exit(kExitInterrupted);
}

} // namespace OstrelClient

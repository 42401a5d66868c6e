#include "host/Interruption.h"

#include "host/ErrorReport.h"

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

void Interruption::endAtOnce() noexcept
{
    // Async-signal-safe, unlike exit: the handler calls it.
    _exit(kExitInterrupted);
}

} // namespace OstrelClient

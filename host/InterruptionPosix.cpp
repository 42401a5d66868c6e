#include "host/Interruption.h"

#include <csignal>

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

} // namespace OstrelClient

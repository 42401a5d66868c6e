#include "host/system/Interruption.h"

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace OstrelClient {

namespace {

const struct {
    int signalNumber;
    Interruption::Cause cause;
    // Left as the program was started with it when that was "ignore" (nohup, or a parent
    // that ignores broken pipes); Ctrl-C is always the client's.
    bool keepsIgnored;
} kInterruptions[] = {
    {SIGINT, Interruption::Cause::Interrupt, false},
    {SIGHUP, Interruption::Cause::HangUp, true},
    {SIGTERM, Interruption::Cause::Terminate, true},
    {SIGPIPE, Interruption::Cause::BrokenPipe, true},
};

extern "C" void handleInterruptSignal(int signalNumber)
{
    for (const auto& interruption : kInterruptions)
        if (interruption.signalNumber == signalNumber)
            Interruption::onInterrupt(interruption.cause);
}

} // namespace

void Interruption::install()
{
    struct sigaction action {};
    action.sa_handler = handleInterruptSignal;
    // One handler at a time: the notice that an immediate end writes may itself meet a
    // closed pipe, whose signal must not end the program first with another code.
    sigemptyset(&action.sa_mask);
    for (const auto& interruption : kInterruptions)
        sigaddset(&action.sa_mask, interruption.signalNumber);
    // Restarted calls: the main thread notices the request at its next tick, not by EINTR.
    action.sa_flags = SA_RESTART;
    for (const auto& interruption : kInterruptions) {
        struct sigaction before {};
        if (interruption.keepsIgnored && sigaction(interruption.signalNumber, nullptr, &before) == 0
            && before.sa_handler == SIG_IGN)
            continue;
        sigaction(interruption.signalNumber, &action, nullptr);
    }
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

void Interruption::endProcess(int exitCode) noexcept
{
    // Async-signal-safe, unlike exit: the handler calls it.
    _exit(exitCode);
}

} // namespace OstrelClient

#include "host/Interruption.h"

#include "host/DisplayName.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace OstrelClient {

namespace {

static_assert(ATOMIC_INT_LOCK_FREE == 2 && ATOMIC_BOOL_LOCK_FREE == 2 && ATOMIC_POINTER_LOCK_FREE == 2,
              "the interrupt handler needs lock-free atomics");

// Who ends the process. The handler and the main thread each claim it with one exchange,
// so that they never end it at once with different codes (the handler may run on any
// thread: the console's own on Windows, whichever thread takes the signal on POSIX).
enum Phase : int {
    kRunning,
    kInterrupted, // a Ctrl-C is ending the program with 130
    kFinishing,   // the main thread is ending it with its own outcome
    kFinishingPressed,
};

std::atomic<int> abortableDepth{0};
std::atomic<bool> interruptRequested{false};
std::atomic<int> phase{kRunning};
// The notice of the destination an immediate end leaves incomplete. Whoever takes it out
// with an exchange owns it: the handler to write it, the scope that made it to delete it.
std::atomic<const std::string*> incompleteNotice{nullptr};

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

Interruption::IncompleteDestination::IncompleteDestination(const std::string& shownName)
    : previous(incompleteNotice.exchange(
          new std::string("ostrel: interrupted at once; " + visibleText(shownName) + " may be left incomplete\n")))
{
}

Interruption::IncompleteDestination::~IncompleteDestination()
{
    const std::string* notice = incompleteNotice.exchange(previous);
    if (notice) {
        delete notice;
        return;
    }
    // The handler has taken the notice and is ending the process: this thread may not go
    // on to end it first, with another code or before the notice is written.
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}

void Interruption::endAtOnce() noexcept
{
    if (const std::string* notice = incompleteNotice.exchange(nullptr))
        writeAtOnce(notice->data(), notice->size());
    endProcess();
}

void Interruption::finishing() noexcept
{
    int expected = kRunning;
    if (!phase.compare_exchange_strong(expected, kFinishing))
        endAtOnce();
}

void Interruption::onInterrupt() noexcept
{
    // The first press during an operation is a request for the main thread to act on.
    if (phase.load() == kRunning && abortableDepth.load() > 0 && !interruptRequested.exchange(true))
        return;
    int current = kRunning;
    if (phase.compare_exchange_strong(current, kInterrupted) || current == kInterrupted)
        endAtOnce();
    // The main thread is ending with its own outcome: a first press leaves it be.
    if (current == kFinishing && phase.compare_exchange_strong(current, kFinishingPressed))
        return;
    endAtOnce();
}

} // namespace OstrelClient

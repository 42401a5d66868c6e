#include "host/system/Interruption.h"

#include "host/DisplayName.h"
#include "host/ErrorReport.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace OstrelClient {

namespace {

static_assert(ATOMIC_INT_LOCK_FREE == 2 && ATOMIC_BOOL_LOCK_FREE == 2 && ATOMIC_POINTER_LOCK_FREE == 2,
              "the interrupt handler needs lock-free atomics");

// Who ends the process. A handler and the main thread each claim it with one exchange, so
// that they never end it at once with different codes (a handler may run on any thread:
// the console's own on Windows, whichever thread takes the signal on POSIX).
enum Phase : int {
    kRunning,
    kInterrupted, // an interruption is ending the program with its code
    kFinishing,   // the main thread is ending it with its own outcome
    kFinishingPressed,
};

std::atomic<int> abortableDepth{0};
std::atomic<bool> interruptRequested{false};
// The exit code of the interruption requested during the current operation; 0 for none.
// Claimed with one exchange, so the first request is the one that counts.
std::atomic<int> requestedExitCode{0};
std::atomic<int> phase{kRunning};
// The notices of what an immediate end leaves behind, one place for each thread that has
// one (a walk copies on several). Whoever takes a notice out with an exchange owns it: the
// handler to write it, the scope that made it to delete it.
constexpr int kNoticePlaces = 16;
std::atomic<const std::string*> endNotices[kNoticePlaces];
// This thread's place, while it has notices, and how deeply they nest.
thread_local int noticePlace = -1;
thread_local int noticeDepth = 0;

int claimNoticePlace(const std::string* notice)
{
    for (int place = 0; place < kNoticePlaces; ++place) {
        const std::string* none = nullptr;
        if (endNotices[place].compare_exchange_strong(none, notice))
            return place;
    }
    return -1;
}

} // namespace

int Interruption::exitCodeOf(Cause cause)
{
    // 128 + SIGINT (2), SIGHUP (1), SIGTERM (15), SIGPIPE (13), the numbers of every POSIX system.
    switch (cause) {
    case Cause::HangUp:
        return 129;
    case Cause::Terminate:
        return 143;
    case Cause::BrokenPipe:
        return 141;
    case Cause::Interrupt:
        break;
    }
    return kExitInterrupted;
}

bool Interruption::requested()
{
    return interruptRequested.load();
}

int Interruption::exitCode()
{
    const int code = requestedExitCode.load();
    return code != 0 ? code : kExitInterrupted;
}

Interruption::AbortableScope::AbortableScope()
{
    // Cleared before the depth counts this scope: an interruption in between still finds no
    // operation and ends the program, rather than being recorded and then forgotten.
    if (abortableDepth.load() == 0) {
        interruptRequested.store(false);
        requestedExitCode.store(0);
    }
    abortableDepth.fetch_add(1);
}

Interruption::AbortableScope::~AbortableScope()
{
    abortableDepth.fetch_sub(1);
}

Interruption::EndNotice::EndNotice(const std::string& situation)
    : notice(new std::string("ostrel: interrupted at once; " + visibleText(situation) + "\n"))
{
    if (noticeDepth++ == 0)
        noticePlace = claimNoticePlace(notice);
    else if (noticePlace >= 0)
        previous = endNotices[noticePlace].exchange(notice);
}

Interruption::EndNotice::~EndNotice()
{
    --noticeDepth;
    if (noticePlace < 0) {
        // More threads with notices than places: this one was never shown.
        delete notice;
        return;
    }
    const std::string* taken = endNotices[noticePlace].exchange(previous);
    if (noticeDepth == 0)
        noticePlace = -1;
    if (taken) {
        delete taken;
        return;
    }
    // The handler has taken the notice and is ending the process: this thread may not go
    // on to end it first, with another code or before the notice is written.
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}

void Interruption::endAtOnce(int exitCode) noexcept
{
    for (std::atomic<const std::string*>& place : endNotices)
        if (const std::string* notice = place.exchange(nullptr))
            writeAtOnce(notice->data(), notice->size());
    endProcess(exitCode);
}

void Interruption::finishing() noexcept
{
    int expected = kRunning;
    if (!phase.compare_exchange_strong(expected, kFinishing))
        endAtOnce(exitCode());
}

void Interruption::onInterrupt(Cause cause) noexcept
{
    const int code = exitCodeOf(cause);
    if (phase.load() == kRunning && abortableDepth.load() > 0) {
        // The first interruption during an operation is a request for the main thread to act on.
        int none = 0;
        if (requestedExitCode.compare_exchange_strong(none, code)) {
            interruptRequested.store(true);
            return;
        }
        // The program's own writes to a closed pipe, which go on while the abort is under way.
        if (cause == Cause::BrokenPipe)
            return;
    }
    int current = kRunning;
    if (phase.compare_exchange_strong(current, kInterrupted)) {
        // finishing() that loses the race ends with this code too.
        int none = 0;
        requestedExitCode.compare_exchange_strong(none, code);
        endAtOnce(code);
    }
    if (current == kInterrupted)
        endAtOnce(code);
    // The main thread is ending with its own outcome: a first interruption leaves it be,
    // and a closed pipe that its last words meet is none.
    if (cause == Cause::BrokenPipe)
        return;
    if (current == kFinishing && phase.compare_exchange_strong(current, kFinishingPressed))
        return;
    endAtOnce(code);
}

} // namespace OstrelClient

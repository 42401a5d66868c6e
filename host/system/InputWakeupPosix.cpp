#include "host/system/InputWakeup.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <unistd.h>

namespace OstrelClient {

namespace {

// The self-pipe: one byte written to it, never read back, keeps every later poll awake.
std::atomic<int> wakeReadEnd{-1};
std::atomic<int> wakeWriteEnd{-1};
std::atomic<bool> givenUp{false};

void makeWakePipe()
{
    static std::once_flag made;
    std::call_once(made, [] {
        int ends[2];
        if (::pipe(ends) != 0)
            return;
        ::fcntl(ends[0], F_SETFD, FD_CLOEXEC);
        ::fcntl(ends[1], F_SETFD, FD_CLOEXEC);
        // Non-blocking at both ends: a give-up never waits, and a resume empties what is there.
        ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
        ::fcntl(ends[1], F_SETFL, O_NONBLOCK);
        wakeReadEnd.store(ends[0]);
        wakeWriteEnd.store(ends[1]);
    });
}

} // namespace

InputWait waitForInput(int descriptor)
{
    makeWakePipe();
    for (;;) {
        // After the pipe is made: a give-up that did not see the pipe is seen here.
        if (givenUp.load())
            return InputWait::GaveUp;
        pollfd waits[2] = {{descriptor, POLLIN, 0}, {wakeReadEnd.load(), POLLIN, 0}};
        // Without a wake pipe (out of descriptors) the read still works, only not woken.
        nfds_t waitCount = waits[1].fd >= 0 ? 2 : 1;
        if (::poll(waits, waitCount, -1) < 0) {
            if (errno == EINTR)
                continue;
            return InputWait::Failed;
        }
        if (waitCount == 2 && waits[1].revents != 0)
            return InputWait::GaveUp;
        // POLLHUP and POLLERR too: the read then tells the end or the error.
        if (waits[0].revents != 0)
            return InputWait::Readable;
    }
}

void giveUpInputs()
{
    givenUp.store(true);
    int writeEnd = wakeWriteEnd.load();
    if (writeEnd >= 0) {
        const char wake = 1;
        // Full or failed: either way the pipe holds a byte already, or the flag is seen.
        ssize_t ignored = ::write(writeEnd, &wake, 1);
        (void)ignored;
    }
}

void resumeInputs()
{
    if (!givenUp.exchange(false))
        return;
    const int readEnd = wakeReadEnd.load();
    char wakes[64];
    while (readEnd >= 0 && (::read(readEnd, wakes, sizeof wakes) > 0 || errno == EINTR)) {
    }
}

} // namespace OstrelClient

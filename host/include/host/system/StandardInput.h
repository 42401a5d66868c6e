#ifndef OSTREL_HOST_SYSTEM_STANDARDINPUT_H
#define OSTREL_HOST_SYSTEM_STANDARDINPUT_H

#include "host/system/SystemError.h"

#include <cstddef>
#include <istream>

namespace OstrelClient {

// The client's standard input for `put -`. Its reads wait in a way that can be woken, so an
// aborted transfer does not sit on a pipe that has gone quiet until its next bytes come:
// after giveUp() the waiting read and every later one fail (the stream shows badbit).
class StandardInput {
public:
    static std::istream& stream();

    // Safe from any thread, and before stream() was ever used. On POSIX the waits of every
    // local input give up with it (InputWakeup.h), so a FIFO read by `put` is woken too.
    static void giveUp();

    // Before an operation, while nothing reads: undoes giveUp(), so that a shell's next
    // command can read its inputs again (a give-up on POSIX takes no byte). On Windows
    // standard input stays given up: its reader thread may hold bytes that the aborted
    // transfer never saw.
    static void resume();

    // Whether a read failed for another reason than giveUp(), and the system's error then;
    // for after the request that read has ended.
    static bool failed();
    static const SystemError& failure();
};

// The platform's part (StandardInputPosix.cpp, StandardInputWindows.cpp).
enum class StandardInputRead {
    Data,    // `count` bytes, none at the end of the input
    GaveUp,  // woken by wakeStandardInput
    Failed   // the system's error is to be read by lastSystemError()
};
StandardInputRead readStandardInput(char* into, std::size_t size, std::size_t& count);
// Wakes a waiting read and makes every later one give up; async-signal-safe on POSIX.
void wakeStandardInput();
// What resume() does on this platform.
void resumeStandardInput();

} // namespace OstrelClient

#endif

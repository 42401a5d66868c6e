#ifndef OSTREL_HOST_SYSTEM_INPUTWAKEUP_H
#define OSTREL_HOST_SYSTEM_INPUTWAKEUP_H

namespace OstrelClient {

// The waits of the client's local inputs that Ctrl-C must be able to end: a pipe or a FIFO
// that has gone quiet would otherwise hold an aborted transfer until its next bytes come.
// One self-pipe wakes them all. POSIX only (InputWakeupPosix.cpp); on Windows each input
// waits in its own way (StandardInputWindows.cpp).
enum class InputWait {
    Readable, // a read of the descriptor returns at once
    GaveUp,   // woken by giveUpInputs
    Failed    // errno says why
};

// Waits until `descriptor` can be read, or the inputs are given up.
InputWait waitForInput(int descriptor);

// Wakes every waiting input and makes every later wait give up; async-signal-safe.
void giveUpInputs();

// Undoes a give-up, so that the next operation (a shell's next command) can wait on its
// inputs again. Only while nothing waits: a waiter could miss a give-up that this undoes.
void resumeInputs();

} // namespace OstrelClient

#endif

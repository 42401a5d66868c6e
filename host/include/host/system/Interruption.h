#ifndef OSTREL_HOST_SYSTEM_INTERRUPTION_H
#define OSTREL_HOST_SYSTEM_INTERRUPTION_H

#include <cstddef>
#include <string>

namespace OstrelClient {

// Ctrl-C, and the signals that end a program as it does: SIGHUP, SIGTERM and SIGPIPE on
// POSIX, the console's close, log-off and shut-down events on Windows. Outside an abortable
// operation one ends the program at once with 128 + its signal's number. During one, the
// first only records the request, which the main thread turns into the channel's Abort;
// a second ends the program at once (a SIGPIPE never does: writes to a closed pipe repeat
// while the abort is under way). Once the main thread has its outcome and is on its way
// out, one no longer changes the exit code; a second still ends the program at once,
// should the way out hang.
class Interruption {
public:
    // What interrupts, with the exit code that it ends the program with: 128 + the POSIX
    // number of its signal. On Windows Ctrl-C and Ctrl-Break interrupt, closing the console
    // hangs up, logging off and shutting down terminate.
    enum class Cause {
        Interrupt,  // SIGINT, Ctrl-C: 130
        HangUp,     // SIGHUP: 129
        Terminate,  // SIGTERM: 143
        BrokenPipe  // SIGPIPE: 141
    };
    static int exitCodeOf(Cause cause);

    // Installs the handlers (signal handlers, or the console's control handler on Windows).
    // A signal that the program was started with ignored (as nohup does) stays ignored.
    static void install();

    // Whether an interruption was requested during the current abortable operation.
    static bool requested();
    // The exit code of the interruption that the current (or last) abortable operation was
    // asked for; 130 when none was.
    static int exitCode();

    // Marks an abortable operation for as long as it lives. Scopes nest; the outermost one
    // starts with no request recorded.
    class AbortableScope {
    public:
        AbortableScope();
        ~AbortableScope();
        AbortableScope(const AbortableScope&) = delete;
        AbortableScope& operator=(const AbortableScope&) = delete;
    };

    // Says, for as long as it lives, what an immediate end would leave behind, so that the
    // end writes "ostrel: interrupted at once; SITUATION" to standard error. Nested notices
    // stand in for the outer one while they live; those of other threads are written too.
    class EndNotice {
    public:
        explicit EndNotice(const std::string& situation);
        ~EndNotice();
        EndNotice(const EndNotice&) = delete;
        EndNotice& operator=(const EndNotice&) = delete;

    private:
        const std::string* notice;
        const std::string* previous = nullptr;
    };

    // Called by the main thread once its outcome is reported, before it ends the program
    // with that outcome. If an interruption is already ending the program, it does not
    // return: the program ends with that interruption's code, so that one exit code is the
    // program's whatever the timing.
    static void finishing() noexcept;

    // What the handlers do; safe in a signal handler (lock-free atomics and the immediate
    // exit only).
    static void onInterrupt(Cause cause = Cause::Interrupt) noexcept;

private:
    // Ends the process with `exitCode` at once: no exit handlers, no library teardown,
    // nothing that could wait for a lock held by another thread. It first writes the notice
    // of what is left behind, if there is one.
    [[noreturn]] static void endAtOnce(int exitCode) noexcept;

    // What endAtOnce does on each system: a write to standard error and the end itself,
    // both safe in a signal handler.
    static void writeAtOnce(const char* text, std::size_t size) noexcept;
    [[noreturn]] static void endProcess(int exitCode) noexcept;
};

} // namespace OstrelClient

#endif

#ifndef OSTREL_HOST_INTERRUPTION_H
#define OSTREL_HOST_INTERRUPTION_H

namespace OstrelClient {

// Ctrl-C. Outside an abortable operation it ends the program at once with exit code 130.
// During one, the first press only records the request, which the main thread turns into
// the channel's Abort; a second press ends the program at once. Once the main thread has
// its outcome and is on its way out, a press no longer changes the exit code; a second
// press still ends the program at once, should the way out hang.
class Interruption {
public:
    // Installs the handler (a signal handler, or the console's control handler on Windows).
    static void install();

    // Whether Ctrl-C was pressed during the current abortable operation.
    static bool requested();

    // Marks an abortable operation for as long as it lives. Scopes nest; the outermost one
    // starts with no request recorded.
    class AbortableScope {
    public:
        AbortableScope();
        ~AbortableScope();
        AbortableScope(const AbortableScope&) = delete;
        AbortableScope& operator=(const AbortableScope&) = delete;
    };

    // Called by the main thread once its outcome is reported, before it ends the program
    // with that outcome. If a Ctrl-C is already ending the program, it does not return: the
    // program ends with 130, so that one exit code is the program's whatever the timing.
    static void finishing() noexcept;

    // What the handler does; safe in a signal handler (lock-free atomics and the
    // immediate exit only).
    static void onInterrupt() noexcept;

private:
    // Ends the process with exit code 130 at once: no exit handlers, no library teardown,
    // nothing that could wait for a lock held by another thread.
    [[noreturn]] static void endAtOnce() noexcept;
};

} // namespace OstrelClient

#endif

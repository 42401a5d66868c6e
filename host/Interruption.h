#ifndef OSTREL_HOST_INTERRUPTION_H
#define OSTREL_HOST_INTERRUPTION_H

namespace OstrelClient {

// Ctrl-C. Outside an abortable operation it ends the program at once with exit code 130.
// During one, the first press only records the request, which the main thread turns into
// the channel's Abort; a second press ends the program at once.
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

    // What the handler does; safe in a signal handler (lock-free atomics and _Exit only).
    static void onInterrupt() noexcept;
};

} // namespace OstrelClient

#endif

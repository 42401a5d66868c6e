/*
 * Tells from the standard descriptors whether a stream is a terminal and how wide the terminal is.
 */
#include "host/system/Console.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace OstrelClient {

void prepareStandardStreams()
{
}

bool isTerminal(StandardStream stream)
{
    int descriptor = stream == StandardStream::Input ? STDIN_FILENO
        : stream == StandardStream::Output           ? STDOUT_FILENO
                                                     : STDERR_FILENO;
    return isatty(descriptor) == 1;
}

int terminalColumns()
{
    winsize size{};
    // Standard error may still be a terminal when output is piped; width 0 means unknown.
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

} // namespace OstrelClient

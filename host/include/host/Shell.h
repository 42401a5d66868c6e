#ifndef OSTREL_HOST_SHELL_H
#define OSTREL_HOST_SHELL_H

#include <Kelm/URI.h>

#include <string>

namespace OstrelClient {

class Session;

// The interactive session: reads commands from standard input, one a line, and runs them on
// the session's one connection (open, close, cd, pwd, the file commands, help, quit), with a
// prompt when the input is a terminal. `home` is the connected folder that relative `open`
// locations start from; the shell first changes to `location` when one is given.
// It goes on after a failed command, and gives the exit code of the last failure, or 0.
int runShell(Session& session, const std::string& location, const Kelm::URI& home);

} // namespace OstrelClient

#endif

#ifndef OSTREL_HOST_SYSTEM_CONSOLE_H
#define OSTREL_HOST_SYSTEM_CONSOLE_H

namespace OstrelClient {

enum class StandardStream { Input, Output, Error };

// Standard input and output carry file contents unchanged (binary mode on Windows), and a
// Windows console shows UTF-8.
void prepareStandardStreams();

bool isTerminal(StandardStream stream);

// Width of the terminal behind standard error; 80 when it has none.
int terminalColumns();

} // namespace OstrelClient

#endif

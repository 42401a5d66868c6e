#ifndef OSTREL_HOST_ERRORREPORT_H
#define OSTREL_HOST_ERRORREPORT_H

#include <OstrelLAN/OstrelException.h>

#include <string>

namespace OstrelClient {

// Exit codes that do not come from an error category.
constexpr int kExitSuccess = 0;
constexpr int kExitUsage = 2;
constexpr int kExitModuleNotLoaded = 3;
constexpr int kExitInterrupted = 130;

// The exit code of a failure of this category: 10 plus its number, except ABORTED, which
// exits as the interruption that asked for it ends a program (128 + its signal: 130 for
// Ctrl-C, also when none did). Unknown numbers exit as UNKNOWN_ERROR.
int exitCodeFor(std::int32_t category);

// The one line that reports a failure, without its line break:
// "ostrel: NOT_FOUND: Path was: file:///x (No such file or directory, code 2)".
// Empty parts are left out, no user name or password of a URI is shown, and what a name
// in it holds that is unsafe to print is escaped (visibleText).
std::string errorLine(const KelmOstrel::OstrelException& error);

// `text` with the user name and password of every "scheme://user:password@" removed.
std::string withoutCredentials(const std::string& text);

// Writes the failure's line to standard error (after what standard output holds so far)
// and gives its exit code.
int reportFailure(const KelmOstrel::OstrelException& error);

// Writes "ostrel: usage: ..." to standard error, escaped as errorLine is, and gives kExitUsage.
int reportUsage(const std::string& problem);

// Builds the record for a failure on the client's own side (a local file, a bad argument),
// so that it is reported and exits like the channel's.
KelmOstrel::OstrelException clientError(KelmOstrel::ErrorCategory category, const std::string& message,
                                        const std::string& systemMessage = std::string(), int code = 0);

} // namespace OstrelClient

#endif

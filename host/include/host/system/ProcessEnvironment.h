#ifndef OSTREL_HOST_SYSTEM_PROCESSENVIRONMENT_H
#define OSTREL_HOST_SYSTEM_PROCESSENVIRONMENT_H

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace OstrelClient {

// The program's arguments in UTF-8, without the program's name. On Windows they are read
// from the wide command line, so that names outside the code page survive.
std::vector<std::string> commandLineArguments(int argc, char** argv);

// Whether the variable is set; its value in UTF-8.
bool environmentVariable(const char* name, std::string& value);

// The number of threads the process runs now; 0 when the system cannot tell.
int runningThreadCount();

// A deleted channel's worker thread ends on its own, after delete has returned. Leaving
// main() before it has would run the module's static destructors (and a leak checker)
// beside it on POSIX, and on Windows leave the process's end a thread to stop, so the
// client waits, at most `limit`, until no more than `count` threads run.
void waitForThreadCount(int count, std::chrono::milliseconds limit);

} // namespace OstrelClient

#endif

#ifndef OSTREL_HOST_PROCESSENVIRONMENT_H
#define OSTREL_HOST_PROCESSENVIRONMENT_H

#include <filesystem>
#include <string>
#include <vector>

namespace OstrelClient {

// The program's arguments in UTF-8, without the program's name. On Windows they are read
// from the wide command line, so that names outside the code page survive.
std::vector<std::string> commandLineArguments(int argc, char** argv);

// The folder that holds the running program.
std::filesystem::path executableFolder();

// Whether the variable is set; its value in UTF-8.
bool environmentVariable(const char* name, std::string& value);

} // namespace OstrelClient

#endif

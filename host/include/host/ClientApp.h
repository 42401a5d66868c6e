#ifndef OSTREL_HOST_CLIENTAPP_H
#define OSTREL_HOST_CLIENTAPP_H

#include <string>
#include <vector>

namespace OstrelClient {

// The whole client: parses the arguments (UTF-8, without the program's name), loads the
// module, connects, runs the command and gives the exit code.
int runClient(const std::vector<std::string>& arguments);

} // namespace OstrelClient

#endif

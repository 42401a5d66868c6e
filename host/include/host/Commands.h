#ifndef OSTREL_HOST_COMMANDS_H
#define OSTREL_HOST_COMMANDS_H

#include "host/CommandLine.h"

#include <ostream>
#include <string>

namespace OstrelClient {

class Session;

// Whether `name` is one of the file commands below (ls, stat, cat, get, put, cp, mv, rm,
// mkdir, rmdir).
bool isFileCommand(const std::string& name);

// Runs a file command on the session's connection: results go to `out`, notes about
// skipped objects to `warnings`; failures are thrown as OstrelException.
void runFileCommand(Session& session, const CommandArguments& arguments, std::ostream& out, std::ostream& warnings);

} // namespace OstrelClient

#endif

#ifndef OSTREL_HOST_COMMANDLINE_H
#define OSTREL_HOST_COMMANDLINE_H

#include <string>
#include <vector>

namespace CLI {
class App;
class ParseError;
}

namespace OstrelClient {

// What one command was given. Each command fills the fields it has.
struct CommandArguments {
    std::string command;
    std::string location;    // LOCATION of ls, stat, cat, rm, mkdir, rmdir, shell, open, cd; COMMAND of help
    std::string source;      // LOCATION of get, LOCAL of put, FROM of cp and mv
    std::string destination; // LOCAL of get, LOCATION of put, TO of cp and mv
    bool longListing = false;
    bool json = false;
    bool recursive = false;
    bool exclusive = false;
};

// The program's command line and the shell's lines know different commands.
enum class CommandSet { Client, Shell };

// Adds the commands of `set` to `app` as subcommands whose arguments land in `arguments`;
// parsing one also sets arguments.command to its name.
// Each command's help ends with examples of its use. The program's command line also knows
// the shell's own commands (open, cd, ...), unlisted, so that their help can be shown there;
// runsIn tells that they do not run there.
void defineCommands(CLI::App& app, CommandArguments& arguments, CommandSet set);

// Whether the command runs where `set` is used.
bool runsIn(const std::string& command, CommandSet set);

// The command of `app` of this name or alias, unlisted ones included; null when there is none.
const CLI::App* commandNamed(const CLI::App& app, const std::string& name);

// The usage problem of a parse of `words` by `app` that failed with `error`, as the user reads
// it: an unknown command is named, and the text says where the commands are listed.
std::string usageProblem(const CLI::App& app, const CLI::ParseError& error, const std::vector<std::string>& words);

} // namespace OstrelClient

#endif

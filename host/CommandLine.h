#ifndef OSTREL_HOST_COMMANDLINE_H
#define OSTREL_HOST_COMMANDLINE_H

#include <string>

namespace CLI {
class App;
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
void defineCommands(CLI::App& app, CommandArguments& arguments, CommandSet set);

} // namespace OstrelClient

#endif

#include "host/CommandLine.h"

#include <CLI/CLI.hpp>

namespace OstrelClient {

namespace {

using Define = void (*)(CLI::App&, CommandArguments&);

struct CommandDefinition {
    const char* name;
    const char* summary;
    bool inClient;
    bool inShell;
    Define define;
};

void locationRequired(CLI::App& command, CommandArguments& a)
{
    command.add_option("LOCATION", a.location, "file: URI or local path")->required();
}

void locationOptional(CLI::App& command, CommandArguments& a)
{
    command.add_option("LOCATION", a.location, "file: URI or local path (default: the current folder)");
}

void recursiveFlag(CLI::App& command, CommandArguments& a)
{
    command.add_flag("-r,--recursive", a.recursive, "the whole tree below the folder");
}

void noArguments(CLI::App&, CommandArguments&)
{
}

const CommandDefinition kCommands[] = {
    {"ls", "list a folder: names, or kind, size and last-write time (UTC) with -l", true, true,
     [](CLI::App& c, CommandArguments& a) {
         c.add_flag("-l,--long", a.longListing, "kind, size and last-write time of each entry");
         c.add_flag("--json", a.json, "a JSON array with every detail, for scripts");
         locationOptional(c, a);
     }},
    {"stat", "whether a file or folder exists, its kind, size and times", true, true,
     [](CLI::App& c, CommandArguments& a) {
         c.add_flag("--json", a.json, "a JSON object, for scripts");
         locationRequired(c, a);
     }},
    {"cat", "write a file to standard output", true, true, locationRequired},
    {"get", "copy a file (or with -r a folder) of the site to a local one", true, true,
     [](CLI::App& c, CommandArguments& a) {
         recursiveFlag(c, a);
         c.add_option("LOCATION", a.source, "the site's file or folder")->required();
         c.add_option("LOCAL", a.destination, "local file or folder, - for standard output (default: its name here)");
     }},
    {"put", "copy a local file (or with -r a folder) to the site", true, true,
     [](CLI::App& c, CommandArguments& a) {
         recursiveFlag(c, a);
         c.add_flag("--exclusive", a.exclusive, "fail instead of replacing an existing file");
         c.add_option("LOCAL", a.source, "local file or folder, - for standard input")->required();
         c.add_option("LOCATION", a.destination, "the site's file or folder (default: its name in the current folder)");
     }},
    {"cp", "copy a file (or with -r a folder) within the site", true, true,
     [](CLI::App& c, CommandArguments& a) {
         recursiveFlag(c, a);
         c.add_option("FROM", a.source, "file or folder to copy")->required();
         c.add_option("TO", a.destination, "the copy, or an existing folder to copy into")->required();
     }},
    {"mv", "rename or move a file or folder within the site", true, true,
     [](CLI::App& c, CommandArguments& a) {
         c.add_option("FROM", a.source, "file or folder to move")->required();
         c.add_option("TO", a.destination, "the new name, or an existing folder to move into")->required();
     }},
    {"rm", "remove a file (or with -r a folder and everything in it)", true, true,
     [](CLI::App& c, CommandArguments& a) {
         recursiveFlag(c, a);
         locationRequired(c, a);
     }},
    {"mkdir", "create a folder (its parent must exist)", true, true, locationRequired},
    {"rmdir", "remove an empty folder", true, true, locationRequired},
    {"shell", "run commands from standard input on one connection (type help)", true, false, locationOptional},
    {"open", "connect to another folder", false, true, locationRequired},
    {"close", "close the connection", false, true, noArguments},
    {"cd", "change the working folder", false, true, locationRequired},
    {"pwd", "show the working folder", false, true, noArguments},
    {"help", "list the commands, or show one command's arguments", false, true,
     [](CLI::App& c, CommandArguments& a) { c.add_option("COMMAND", a.location, "a command's name"); }},
    {"quit", "end the shell (also: exit, or the end of the input)", false, true, noArguments},
};

} // namespace

void defineCommands(CLI::App& app, CommandArguments& arguments, CommandSet set)
{
    for (const CommandDefinition& definition : kCommands) {
        if (!(set == CommandSet::Client ? definition.inClient : definition.inShell))
            continue;
        CLI::App* command = app.add_subcommand(definition.name, definition.summary);
        definition.define(*command, arguments);
        std::string name = definition.name;
        command->callback([&arguments, name] { arguments.command = name; });
    }
    if (set == CommandSet::Shell)
        app.get_subcommand("quit")->alias("exit");
}

} // namespace OstrelClient

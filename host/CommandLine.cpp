/*
 * Builds the CLI11 subcommands of both the program's command line and the shell from one table.
 * defineCommands walks the table, lets each row bind its options to a shared CommandArguments and
 * adds examples worded for the place of use. Parsing then fills those fields, and the chosen
 * command's callback records its name. The app keeps references to the arguments, so they must
 * outlive every parse. After parsing, runsIn says whether the recorded command may run in that
 * place, while commandNamed and usageProblem serve help and error messages.
 */
#include "host/CommandLine.h"

#include "host/DisplayName.h"

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace OstrelClient {

namespace {

using Define = void (*)(CLI::App&, CommandArguments&);

// One row of the table. The define member is a plain function pointer, so a row can use a named
// function or a lambda, but the lambda must not capture anything.
struct CommandDefinition {
    const char* name;
    const char* summary;
    // False does not keep the command out of the program's parser: it is registered but unlisted,
    // so that its help can be shown, and runsIn answers false for it.
    bool inClient;
    // False means the shell's parser does not know the command at all.
    bool inShell;
    Define define;
    // One a line, as typed where the command is used: program command lines ("ostrel ls -l"),
    // or shell lines for the shell's own commands.
    const char* examples;
};

void locationRequired(CLI::App& command, CommandArguments& a)
{
    command.add_option("LOCATION", a.location, "file: URI or local path")->required();
}

// When the argument is left out, CLI11 does not touch a.location, so the default described here
// depends on the value the field had before parsing.
void locationOptional(CLI::App& command, CommandArguments& a)
{
    command.add_option("LOCATION", a.location, "file: URI or local path (default: the current folder)");
}

void recursiveFlag(CLI::App& command, CommandArguments& a)
{
    command.add_flag("-r,--recursive", a.recursive, "the whole tree below the folder");
}

// Gives rows without arguments something to call, so defineCommands needs no null check.
void noArguments(CLI::App&, CommandArguments&)
{
}

// The order of rows is the order in which help lists the commands. Names must be unique, also
// against the alias "exit", because CLI11 throws when a subcommand name is taken.
const CommandDefinition kCommands[] = {
    {"ls", "list a folder: names, or kind, size and last-write time (UTC) with -l", true, true,
     [](CLI::App& c, CommandArguments& a) {
         c.add_flag("-l,--long", a.longListing, "kind, size and last-write time of each entry");
         c.add_flag("--json", a.json, "a JSON array with every detail, for scripts");
         locationOptional(c, a);
     },
     "ostrel ls -l\nostrel ls --json file:///srv/site/docs/"},
    {"stat", "whether a file or folder exists, its kind, size and times", true, true,
     [](CLI::App& c, CommandArguments& a) {
         c.add_flag("--json", a.json, "a JSON object, for scripts");
         locationRequired(c, a);
     },
     "ostrel stat report.txt\nostrel stat --json report.txt && ostrel cat report.txt"},
    {"cat", "write a file to standard output", true, true, locationRequired,
     "ostrel cat notes/todo.txt"},
    {"get", "copy a file (or with -r a folder) of the site to a local one", true, true,
     [](CLI::App& c, CommandArguments& a) {
         recursiveFlag(c, a);
         // CLI11 fills positional arguments in the order they are added, so the source has to come
         // before the destination.
         c.add_option("LOCATION", a.source, "the site's file or folder")->required();
         c.add_option("LOCAL", a.destination, "local file or folder, - for standard output (default: its name here)");
     },
     "ostrel get report.txt /tmp/\nostrel get -r docs /tmp/docs\nostrel get report.txt - | wc -c"},
    {"put", "copy a local file (or with -r a folder) to the site", true, true,
     [](CLI::App& c, CommandArguments& a) {
         recursiveFlag(c, a);
         c.add_flag("--exclusive", a.exclusive, "fail instead of replacing an existing file");
         // Here the source is the local side and the destination the site's, the reverse of get,
         // though both use the same two fields.
         c.add_option("LOCAL", a.source, "local file or folder, - for standard input")->required();
         c.add_option("LOCATION", a.destination, "the site's file or folder (default: its name in the current folder)");
     },
     "ostrel put report.txt docs/\nostrel put -r --exclusive photos archive/photos\necho hello | ostrel put - notes/hello.txt"},
    {"cp", "copy a file (or with -r a folder) within the site", true, true,
     [](CLI::App& c, CommandArguments& a) {
         recursiveFlag(c, a);
         c.add_option("FROM", a.source, "file or folder to copy")->required();
         c.add_option("TO", a.destination, "the copy, or an existing folder to copy into")->required();
     },
     "ostrel cp report.txt report-copy.txt\nostrel cp -r docs backup/"},
    {"mv", "rename or move a file or folder within the site", true, true,
     [](CLI::App& c, CommandArguments& a) {
         c.add_option("FROM", a.source, "file or folder to move")->required();
         c.add_option("TO", a.destination, "the new name, or an existing folder to move into")->required();
     },
     "ostrel mv draft.txt final.txt\nostrel mv final.txt archive/"},
    {"rm", "remove a file (or with -r a folder and everything in it)", true, true,
     [](CLI::App& c, CommandArguments& a) {
         recursiveFlag(c, a);
         locationRequired(c, a);
     },
     "ostrel rm old.txt\nostrel rm -r old-drafts"},
    {"mkdir", "create a folder (its parent must exist)", true, true, locationRequired,
     "ostrel mkdir archive"},
    {"rmdir", "remove an empty folder", true, true, locationRequired,
     "ostrel rmdir archive"},
    {"shell", "run commands from standard input on one connection (type help)", true, false, locationOptional,
     "printf 'cd docs\\nls -l\\n' | ostrel shell\nostrel --cwd file:///mnt/share/site/ shell docs < commands.txt"},
    {"open", "connect to another folder", false, true, locationRequired,
     "open file:///mnt/share/site/\nopen ../other-site"},
    {"close", "close the connection", false, true, noArguments,
     "close"},
    {"cd", "change the working folder", false, true, locationRequired,
     "cd docs\ncd .."},
    {"pwd", "show the working folder", false, true, noArguments,
     "pwd"},
    {"help", "list the commands, or show one command's usage, options and examples", true, true,
     [](CLI::App& c, CommandArguments& a) { c.add_option("COMMAND", a.location, "a command's name"); },
     "ostrel help\nostrel help put"},
    {"quit", "end the shell (also: exit, or the end of the input)", false, true, noArguments,
     "quit"},
};

// A program command line as the shell takes it: without "ostrel ", and only when it is one
// command of the program alone (no pipe, no second command, no redirection).
bool shellLine(const std::string& line, std::string& shown)
{
    const std::string program = "ostrel ";
    // On a line shorter than the prefix, compare uses what there is and finds a difference, so
    // short lines are rejected without a length check.
    if (line.compare(0, program.size(), program) != 0)
        return false;
    shown = line.substr(program.size());
    // "ostrel ls -l" becomes "ls -l". "ostrel get report.txt - | wc -c" fails on the pipe, and a
    // line that goes on with "--" fails because it starts with an option of the program instead of
    // a command. The caller must ignore shown when the result is false.
    return shown.find_first_of("|&;<>") == std::string::npos && shown.compare(0, 2, "--") != 0;
}

// The examples as they are typed where the command runs, each as "\n  EXAMPLE".
std::string exampleLines(const CommandDefinition& definition, CommandSet set)
{
    std::string lines;
    std::string text = definition.examples;
    for (std::string::size_type start = 0; start < text.size();) {
        std::string::size_type end = text.find('\n', start);
        // The last example has no newline after it; start then moves past the end of the text and
        // the loop stops.
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        std::string shown = line;
        // Only rows the program can also run hold program command lines. Lines of shell-only
        // commands, such as "cd ..", are already in shell form and would fail the prefix test. For
        // stat in the shell, the first example is shown as "stat report.txt" and the second is
        // dropped because of "&&".
        if (set == CommandSet::Shell && definition.inClient && !shellLine(line, shown))
            continue;
        lines += "\n  " + shown;
    }
    return lines;
}

std::string examplesFooter(const CommandDefinition& definition, CommandSet set)
{
    // A command of the shell alone, asked about on the program's command line.
    if (set == CommandSet::Client && !definition.inClient)
        return std::string(definition.name) + " is a command of ostrel shell, which reads one command a line.\n"
            + "Examples of its lines:" + exampleLines(definition, CommandSet::Shell);
    std::string lines = exampleLines(definition, set);
    // If no example suits the place, the heading is left out too.
    return lines.empty() ? std::string() : "Examples:" + lines;
}


} // namespace

std::string usageProblem(const CLI::App& app, const CLI::ParseError& error, const std::vector<std::string>& words)
{
    std::string problem = error.what();
    // CLI11 reports a misspelt command as a missing one; the user deserves its name.
    if (dynamic_cast<const CLI::RequiredError*>(&error)) {
        // Walks the words in the order they were typed to find the first one that is neither an
        // option nor an option's value, which is where the command should stand.
        for (std::vector<std::string>::size_type i = 0; i < words.size(); ++i) {
            const std::string& word = words[i];
            if (!word.empty() && word[0] == '-') {
                const CLI::Option* option = app.get_option_no_throw(word.substr(0, word.find('=')));
                // In "--cwd docs lss" the word "docs" is skipped as the value of --cwd, so "lss"
                // is reported. "--cwd=docs" carries its value itself, and flags expect none, so
                // nothing is skipped after those.
                if (option && option->get_items_expected_min() > 0 && word.find('=') == std::string::npos)
                    ++i; // its value
                continue;
            }
            // When the command does exist, the error is about something else, such as a missing
            // argument of cp, and CLI11's own message stays.
            if (!commandNamed(app, word))
                problem = "there is no command " + shellEscapedName(word);
            // Later words are arguments of the command and must not be mistaken for its name.
            break;
        }
    }
    return problem + " (ostrel --help lists the commands)";
}

// Call once for each app, before parsing. The bound options and the callbacks write to arguments
// by reference.
void defineCommands(CLI::App& app, CommandArguments& arguments, CommandSet set)
{
    for (const CommandDefinition& definition : kCommands) {
        if (set == CommandSet::Shell && !definition.inShell)
            continue;
        CLI::App* command = app.add_subcommand(definition.name, definition.summary);
        definition.define(*command, arguments);
        command->footer(examplesFooter(definition, set));
        // The program knows the shell's own commands only to show their help, not in its list.
        if (set == CommandSet::Client && !definition.inClient)
            command->group("");
        std::string name = definition.name;
        // The name is captured by value because the local string is gone by the time parsing runs
        // the callback. It is the table's name, so typing "exit" records "quit".
        command->callback([&arguments, name] { arguments.command = name; });
    }
    // Relies on "quit" being registered in both sets; get_subcommand throws when there is no such
    // subcommand.
    app.get_subcommand("quit")->alias("exit");
}

// Expects a name from the table: "cd" is true for the shell and false for the program, "shell" the
// other way round. An unknown name, and also the alias "exit", gives false.
bool runsIn(const std::string& command, CommandSet set)
{
    for (const CommandDefinition& definition : kCommands)
        if (command == definition.name)
            return set == CommandSet::Client ? definition.inClient : definition.inShell;
    return false;
}

const CLI::App* commandNamed(const CLI::App& app, const std::string& name)
{
    // The filter that accepts everything is needed because without one CLI11 returns only the
    // subcommands that were parsed. check_name also matches aliases, so "exit" finds quit.
    for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; }))
        if (command->check_name(name))
            return command;
    // Callers have to handle null, which means no such command. Any other result belongs to app
    // and lives as long as it does.
    return nullptr;
}

} // namespace OstrelClient

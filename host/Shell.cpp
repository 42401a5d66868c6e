/*
 * Runs the interactive or scripted command loop over one session. Each line is split into words,
 * parsed by a fresh command parser and carried out, either here for connection and folder commands
 * or by the file command runner. Usage and channel errors are reported and the loop goes on; the
 * last of them decides the exit code.
 */
#include "host/Shell.h"

#include "host/CommandLine.h"
#include "host/Commands.h"
#include "host/DisplayName.h"
#include "host/ErrorReport.h"
#include "host/Locations.h"
#include "host/Session.h"
#include "host/ShellWords.h"
#include "host/system/Console.h"

#include <CLI/CLI.hpp>

#include <iostream>

namespace OstrelClient {

using KelmOstrel::OstrelException;

namespace {

void printCommandList(CLI::App& app)
{
    std::cout << "commands (LOCATION: a file: URI or a path, relative ones from the working folder):\n";
    // The filter matters: without one, get_subcommands returns only the commands parsed from the
    // line.
    for (const CLI::App* command : app.get_subcommands([](CLI::App*) { return true; })) {
        std::string name = command->get_name();
        std::cout << "  " << name << std::string(name.size() < 8 ? 8 - name.size() : 1, ' ')
                  << command->get_description() << "\n";
    }
    std::cout << "help COMMAND shows its usage, options and examples.\n";
}

// `open` takes a folder the way --cwd does, relative ones from the home folder.
Kelm::URI folderToOpen(const std::string& text, const Kelm::URI& home)
{
    Kelm::URI folder = absoluteLocation(siteLocation(text), home);
    // By the URI rules a name resolved against "/srv/data" would replace "data"; against
    // "/srv/data/" it goes inside.
    std::string path = folder.GetPath();
    if (!path.empty() && path.back() != '/')
        folder.SetPath(path + "/");
    return folder;
}

// Carries out one parsed line. Failures leave as exceptions, which runShell turns into messages
// and exit codes.
void runLine(Session& session, CLI::App& app, const CommandArguments& arguments, const Kelm::URI& home)
{
    const std::string& command = arguments.command;
    if (command == "help") {
        if (arguments.location.empty()) {
            printCommandList(app);
            return;
        }
        if (const CLI::App* named = commandNamed(app, arguments.location)) {
            std::cout << named->help();
            return;
        }
        throw ShellSyntaxError("there is no command " + shellEscapedName(arguments.location) + " (type help)");
    } else if (command == "open") {
        // The old connection is closed first, so an open that fails leaves the session
        // unconnected.
        if (session.isConnected())
            session.disconnect();
        session.connect(folderToOpen(arguments.location, home));
    } else if (command == "close") {
        session.disconnect();
    } else if (command == "cd") {
        session.changeDirectory(siteLocation(arguments.location));
    } else if (command == "pwd") {
        std::cout << visibleUri(shownLocation(session.workingDirectory())) << "\n";
    } else if (command == "put" && arguments.source == "-") {
        // The transfer would swallow the command lines that follow.
        throw clientError(KelmOstrel::INVALID_ARGUMENT, "in the shell, standard input holds the commands");
    } else {
        runFileCommand(session, arguments, std::cout, std::cerr);
    }
}

} // namespace

int runShell(Session& session, const std::string& location, const Kelm::URI& home)
{
    // Outside the loop's handlers: a start folder that cannot be entered ends the shell before it
    // reads a line, and the caller gets the exception.
    if (!location.empty())
        session.changeDirectory(siteLocation(location));

    bool interactive = isTerminal(StandardStream::Input);
    // A later success does not reset this: if the second line fails and the third succeeds, the
    // shell still returns the second's code.
    int lastFailure = kExitSuccess;
    std::string line;
    for (;;) {
        if (interactive)
            std::cout << "ostrel> " << std::flush;
        // The end of input leaves the shell as quit does.
        if (!std::getline(std::cin, line))
            break;

        std::vector<std::string> words;
        try {
            words = shellWords(line);
        } catch (const ShellSyntaxError& error) {
            lastFailure = reportUsage(error.what());
            continue;
        }
        if (words.empty())
            continue;

        CommandArguments arguments;
        // Built anew for each line along with its arguments, so that no option carries over from
        // the line before.
        CLI::App app("ostrel shell", "");
        // On Windows the parser would otherwise take a word such as "/srv" for an option.
        app.allow_windows_style_options(false);
        app.require_subcommand(1, 1);
        defineCommands(app, arguments, CommandSet::Shell);
        // CLI11 takes this vector last word first: "cd /srv" goes in as "/srv", "cd". The words in
        // their own order are kept for the usage message.
        std::vector<std::string> reversed(words.rbegin(), words.rend());
        try {
            app.parse(reversed);
        } catch (const CLI::ParseError& error) {
            // Code 0 is a request for help, which CLI11 raises as an error too; it is printed and
            // does not count as a failure.
            if (error.get_exit_code() == 0)
                app.exit(error, std::cout, std::cerr);
            else
                lastFailure = reportUsage(usageProblem(app, error, words));
            continue;
        }
        if (arguments.command == "quit")
            break;

        // Exceptions of other types pass through and end the shell.
        try {
            runLine(session, app, arguments, home);
            std::cout.flush();
        } catch (const OstrelException& error) {
            lastFailure = reportFailure(error);
        } catch (const ShellSyntaxError& error) {
            lastFailure = reportUsage(error.what());
        }
    }
    return lastFailure;
}

} // namespace OstrelClient

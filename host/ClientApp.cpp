#include "host/ClientApp.h"

#include "host/ChannelModule.h"
#include "host/CommandLine.h"
#include "host/Commands.h"
#include "host/DisplayName.h"
#include "host/ErrorReport.h"
#include "host/Locations.h"
#include "host/Session.h"
#include "host/Shell.h"
#include "host/system/Interruption.h"
#include "host/system/LocalPath.h"
#include "host/system/ProcessEnvironment.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>
#include <new>

namespace OstrelClient {

using KelmOstrel::OstrelException;

namespace {

// How long the client waits, on its way out, for the deleted channel's worker to end.
constexpr std::chrono::milliseconds kWorkerEndLimit{2000};

struct ClientOptions {
    std::string cwd;
    std::string modulePath;
    bool quiet = false;
    bool progress = false;
};

std::filesystem::path modulePath(const ClientOptions& options)
{
    if (!options.modulePath.empty())
        return localPath(options.modulePath);
    std::string fromEnvironment;
    if (environmentVariable("OSTREL_MODULE", fromEnvironment) && !fromEnvironment.empty())
        return localPath(fromEnvironment);
    return ChannelModule::defaultFile();
}

int runCommand(const ChannelModule& module, const ClientOptions& options, const CommandArguments& arguments)
{
    Session session(module, ProgressSettings{options.quiet, options.progress});
    Kelm::URI home = folderLocation(options.cwd.empty() ? utf8Path(std::filesystem::current_path()) : options.cwd);
    // Relative locations are passed on as they are: the channel resolves them against this.
    session.connect(home);
    if (arguments.command == "shell")
        return runShell(session, arguments.location, home);
    runFileCommand(session, arguments, std::cout, std::cerr);
    std::cout.flush();
    if (!std::cout)
        throw clientError(KelmOstrel::STREAM_ERROR, "cannot write to standard output");
    return kExitSuccess;
}

// "ostrel help [COMMAND]": what --help shows, at the top or after the command.
int showHelp(CLI::App& app, const std::string& name)
{
    const CLI::App* command = name.empty() ? nullptr : commandNamed(app, name);
    if (!name.empty() && !command)
        return reportUsage("there is no command " + shellEscapedName(name) + " (ostrel --help lists the commands)");
    // Forgets the parse, whose help would be that of the help command.
    app.clear();
    std::cout << (command ? command->help(app.get_name()) : app.help());
    return kExitSuccess;
}

} // namespace

int runClient(const std::vector<std::string>& commandLine)
{
    // First, so that a Ctrl-C at any moment ends the program with 130, also while the
    // module loads from a share that stalls.
    Interruption::install();
    ClientOptions options;
    CommandArguments arguments;
    CLI::App app("Works with a folder of a local disk or of a network share through the OstrelLAN channel.\n"
                 "LOCATION is a file: URI or a local path; relative ones start from --cwd.",
                 "ostrel");
    // "/x" and "//server/share" are paths, also on Windows, never options.
    app.allow_windows_style_options(false);
    app.set_version_flag("--version", std::string("ostrel ") + OSTREL_CLIENT_VERSION);
    app.add_option("--cwd", options.cwd,
                   "the folder to connect to, where relative locations start: file: URI or local path "
                   "(default: the current folder)");
    app.add_option("--module", options.modulePath,
                   "the channel module to load (default: $OSTREL_MODULE, else the one beside ostrel or installed with it)");
    app.add_flag("-q,--quiet", options.quiet, "no progress display");
    app.add_flag("--progress", options.progress, "show progress even when standard error is not a terminal");
    app.require_subcommand(1, 1);
    // Options of the program may also follow the command: ostrel ls -q.
    app.fallthrough();
    defineCommands(app, arguments, CommandSet::Client);
    app.footer("Examples:\n"
               "  ostrel ls -l\n"
               "  ostrel --cwd file:///mnt/share/site/ get -r docs /tmp/docs\n"
               "  ostrel stat report.txt && ostrel cat report.txt\n"
               "ostrel help COMMAND (or ostrel COMMAND --help) shows a command's usage, options and examples,\n"
               "and the manual page ostrel(1) everything.\n"
               "Exit status: 0 success, 2 usage, 3 module not loaded, 130 interrupted, "
               "else 10 plus the failure's category (24 NOT_FOUND).");

    std::vector<std::string> reversed(commandLine.rbegin(), commandLine.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == 0)
            return app.exit(error, std::cout, std::cerr);
        return reportUsage(usageProblem(app, error, commandLine));
    }
    if (arguments.command == "help")
        return showHelp(app, arguments.location);
    if (!runsIn(arguments.command, CommandSet::Client))
        return reportUsage(arguments.command + " is a command of ostrel shell: type it there, one command a line "
                           "(ostrel help shell)");

    std::unique_ptr<ChannelModule> module;
    try {
        module.reset(new ChannelModule(modulePath(options)));
    } catch (const ModuleLoadFailure& failure) {
        std::cerr << "ostrel: " << visibleText(failure.what()) << std::endl;
        return kExitModuleNotLoaded;
    }

    // Counted before the channel exists: sanitizers may run threads of their own.
    int threadsBeforeChannel = runningThreadCount();
    int exitCode = kExitSuccess;
    try {
        exitCode = runCommand(*module, options, arguments);
    } catch (const OstrelException& error) {
        exitCode = reportFailure(error);
    } catch (const std::bad_alloc& error) {
        exitCode = reportFailure(clientError(KelmOstrel::OUT_OF_RESOURCES, "out of memory", error.what()));
    } catch (const std::exception& error) {
        exitCode = reportFailure(clientError(KelmOstrel::UNKNOWN_ERROR, error.what()));
    }
    // From here a Ctrl-C no longer ends the program on its own thread while this one
    // unloads the module and returns: the outcome just reported is the exit code.
    Interruption::finishing();
    waitForThreadCount(threadsBeforeChannel, kWorkerEndLimit);
    return exitCode;
}

} // namespace OstrelClient

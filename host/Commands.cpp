/*
 * Runs the file commands, from ls to rmdir, once a command line has been parsed into
 * CommandArguments. runFileCommand bundles the session, the arguments and the two streams into a
 * Context and passes it to the handler that a table pairs with the command's name. A handler turns
 * its text arguments into site locations or local paths, settles the final name where only a
 * folder was given, and then leaves the work to the session, its channel or the transfer and tree
 * functions. Results go to `out`, tree downloads, uploads and copies are also handed `warnings`,
 * and failures found here leave as a thrown OstrelException.
 */
#include "host/Commands.h"

#include "host/DisplayName.h"
#include "host/ErrorReport.h"
#include "host/JsonText.h"
#include "host/Locations.h"
#include "host/Session.h"
#include "host/SiteOperations.h"
#include "host/SortedListing.h"
#include "host/TimeFormat.h"
#include "host/TreeWalk.h"
#include "host/system/LocalPath.h"
#include "host/system/LocalView.h"
#include "host/system/StandardInput.h"

#include <iostream>

namespace OstrelClient {

using KelmOstrel::DirEntry;
using KelmOstrel::OstrelException;

namespace {

// Holds references alone, so what it refers to must outlive it; runFileCommand builds one for each
// call.
struct Context {
    Session& session;
    const CommandArguments& arguments;
    std::ostream& out;
    std::ostream& warnings;
};

// The current folder when no location is given.
Kelm::URI locationOrHere(const std::string& text)
{
    return text.empty() ? Kelm::URI("./") : siteLocation(text);
}

std::string kindName(bool isFolder)
{
    return isFolder ? "folder" : "file";
}

// Text at or over the width comes back whole, so a huge size shifts its column rather than losing
// digits. The comparison also keeps the unsigned subtraction from wrapping.
std::string padLeft(const std::string& text, std::string::size_type width)
{
    return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

// The lines of a long output gathered into blocks: one write a block, not a few a line.
class BlockWriter {
public:
    // The extra quarter leaves room for the line that crosses the limit: 65536 + 16384 = 81920
    // bytes before the string has to grow.
    explicit BlockWriter(std::ostream& out) : out(out) { block.reserve(kBlock + kBlock / 4); }
    // Sends out the last partial block, also when an exception leaves the scope, so the stream
    // must outlive the writer.
    ~BlockWriter() { flush(); }
    BlockWriter(const BlockWriter&) = delete;
    BlockWriter& operator=(const BlockWriter&) = delete;

    // Callers append straight to the block. The reference stays good across flushes, because flush
    // empties this same string and never replaces it.
    std::string& text() { return block; }
    void endLine()
    {
        block += '\n';
        // The size is tested after a whole line, so a block may run past kBlock by part of its
        // last line.
        if (block.size() >= kBlock)
            flush();
    }
    void flush()
    {
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
        block.clear();
    }

private:
    static constexpr std::size_t kBlock = 64 * 1024;
    std::ostream& out;
    std::string block;
};

// Details are requested from the session only for the long and JSON forms, since the plain form
// prints names alone. JSON wins when both flags are set.
void listFolder(Context& c)
{
    bool details = c.arguments.longListing || c.arguments.json;
    Kelm::URI folder = locationOrHere(c.arguments.location);
    KelmOstrel::DirListing listing = c.session.list(folder, details);
    const SortedListing sorted(listing);

    BlockWriter writer(c.out);
    std::string& line = writer.text();
    if (c.arguments.json) {
        line += "[";
        // Written before each entry: a line break first, then a comma and a line break, so no
        // comma trails the last entry.
        const char* separator = "\n";
        for (std::size_t at = 0; at < sorted.size(); ++at) {
            const DirEntry& entry = sorted.entry(at);
            const std::string name(sorted.name(at));
            bool isFolder = entry.kind == KelmOstrel::ENTRY_DIRECTORY;
            std::int64_t modified = entry.modified.GetValue();
            line += separator;
            line += "  {\"name\": " + jsonString(name);
            // What the name holds that is not text reads as U+FFFD there; this gives every byte.
            if (!isText(name))
                line += ", \"nameUri\": " + jsonString(uriEncodedName(name));
            // A folder's size is null rather than a number. The time appears twice, as ISO text
            // and as the raw value it was made from.
            line += ", \"kind\": \"" + kindName(isFolder) + "\", \"size\": "
                + (isFolder ? std::string("null") : std::to_string(entry.size)) + ", \"modified\": \""
                + isoTime(modified) + "\", \"modifiedFileTime\": " + std::to_string(modified) + "}";
            separator = ",\n";
            // Entries here do not pass through endLine, because the comma must come before the
            // line break, so the block limit is tested by hand. Keep the number equal to kBlock.
            if (line.size() >= 64 * 1024)
                writer.flush();
        }
        // An empty folder gives `[]` on one line.
        line += sorted.size() == 0 ? "]" : "\n]";
        writer.endLine();
        return;
    }
    for (std::size_t at = 0; at < sorted.size(); ++at) {
        if (c.arguments.longListing) {
            const DirEntry& entry = sorted.entry(at);
            bool isFolder = entry.kind == KelmOstrel::ENTRY_DIRECTORY;
            line += isFolder ? "folder " : "file   ";
            line += padLeft(isFolder ? "-" : std::to_string(entry.size), 14);
            line += "  ";
            line += isoTime(entry.modified.GetValue());
            line += "  ";
        }
        // Quoting keeps odd names pasteable and on one line: `a b` prints as 'a b', and a line
        // break inside a name becomes $'\n'.
        line += shellEscapedName(std::string(sorted.name(at)));
        writer.endLine();
    }
}

// The report is the result, but a script's `ostrel stat x && ...` must go on only when x exists.
OstrelException missingObject(const std::string& location)
{
    return clientError(KelmOstrel::NOT_FOUND, "nothing exists at " + location);
}

// Asks whether the target exists before anything else, and queries kind, size and times only if it
// does. For a missing target the report is written first and the exception thrown after it.
void showStatus(Context& c)
{
    KelmOstrel::NetChannel& channel = c.session.channel();
    Kelm::URI target = siteLocation(c.arguments.location);
    bool exists = false;
    channel.FileNameExists(target, exists);
    bool isFolder = false;
    std::uint64_t size = 0;
    Kelm::TimeStamp created, modified, accessed;
    if (exists) {
        channel.IsDirectory(target, isFolder);
        if (!isFolder)
            channel.GetFileSize(target, size);
        channel.GetTimeStamp(target, created, modified, accessed);
    }
    std::string location = visibleUri(shownLocation(resolvedOnSite(c.session, target)));

    struct Time {
        const char* name;
        std::int64_t value;
    };
    // The array copies the three values, so it must be built after GetTimeStamp has filled them.
    const Time times[] = {{"created", created.GetValue()}, {"modified", modified.GetValue()},
                          {"accessed", accessed.GetValue()}};
    if (c.arguments.json) {
        c.out << "{\"location\": " << jsonString(location) << ", \"exists\": " << (exists ? "true" : "false");
        if (exists) {
            c.out << ", \"kind\": \"" << kindName(isFolder)
                  << "\", \"size\": " << (isFolder ? std::string("null") : std::to_string(size));
            for (const Time& time : times)
                c.out << ", \"" << time.name << "\": \"" << isoTime(time.value, true) << "\", \"" << time.name
                      << "FileTime\": " << time.value;
        }
        // The object is closed before the throw, so a missing target still yields complete JSON,
        // holding just location and exists.
        c.out << "}\n";
        if (!exists)
            throw missingObject(location);
        return;
    }
    c.out << "location  " << location << "\n"
          << "exists    " << (exists ? "yes" : "no") << "\n";
    if (!exists)
        throw missingObject(location);
    c.out << "kind      " << kindName(isFolder) << "\n";
    if (!isFolder)
        c.out << "size      " << size << "\n";
    // Pads names to a ten-character column: "created" gets 3 spaces, "modified" 2. A name longer
    // than ten would wrap the unsigned subtraction.
    for (const Time& time : times)
        c.out << time.name << std::string(10 - std::string(time.name).size(), ' ')
              << isoTime(time.value, true) << "  (file time " << time.value << ")\n";
}

void writeToOutput(Context& c, const Kelm::URI& source, const std::string& label)
{
    // Results printed so far go first; then the worker thread owns the stream until the end.
    c.out.flush();
    getToStream(c.session, source, c.out, label);
    c.out.flush();
    // Tested after the flush, since an error in writing buffered bytes may only show then.
    if (c.out.fail())
        throw clientError(KelmOstrel::STREAM_ERROR, "cannot write to standard output");
}

void catFile(Context& c)
{
    Kelm::URI source = siteLocation(c.arguments.location);
    writeToOutput(c, source, "cat " + lastName(resolvedOnSite(c.session, source)));
}

// The name that a copy of `source` gets where only a folder is named.
std::string sourceName(Session& session, const Kelm::URI& source)
{
    // The name is taken from the resolved location, not from the text as typed.
    std::string name = lastName(resolvedOnSite(session, source));
    if (name.empty())
        throw clientError(KelmOstrel::INVALID_ARGUMENT,
                          "a copy of " + shownLocation(source) + " needs a name: give the destination in full");
    return name;
}

// LOCAL may be `-` for standard output, a folder, or a file name. With no LOCAL, docs/a.txt lands
// in ./a.txt.
void getCommand(Context& c)
{
    const CommandArguments& a = c.arguments;
    Kelm::URI source = siteLocation(a.source);
    if (a.destination == "-") {
        if (a.recursive)
            throw clientError(KelmOstrel::INVALID_ARGUMENT, "a folder cannot be written to standard output");
        writeToOutput(c, source, lastName(resolvedOnSite(c.session, source)));
        return;
    }
    std::filesystem::path destination = a.destination.empty() ? localPath(".") : localArgument(a.destination);
    if (a.destination.empty() || namesFolder(a.destination) || LocalView::isFolder(destination, true))
        destination /= localPath(sourceName(c.session, source));

    // The recursive flag on a plain file is no error; it falls through to a single download.
    if (a.recursive && isSiteFolder(c.session, source))
        getTree(c.session, source, destination, c.warnings);
    else
        getFile(c.session, source, destination, utf8Path(destination.filename()));
}

void putCommand(Context& c)
{
    const CommandArguments& a = c.arguments;
    // Standard input has no name to borrow, so LOCATION is required and is used as given, without
    // the folder rule applied below.
    if (a.source == "-") {
        if (a.destination.empty())
            throw clientError(KelmOstrel::INVALID_ARGUMENT, "put from standard input needs a LOCATION");
        if (a.recursive)
            throw clientError(KelmOstrel::INVALID_ARGUMENT, "a folder cannot be read from standard input");
        Kelm::URI destination = siteLocation(a.destination);
        HeldDestination held(c.session, destination, lastName(resolvedOnSite(c.session, destination)));
        // The upload takes its location and names from `held`, not from `destination`; keep it
        // that way when changing the call.
        held.run([&] { putFromStream(c.session, StandardInput::stream(), held.location(), a.exclusive, held.names()); });
        return;
    }
    std::filesystem::path source = localArgument(a.source);
    // Made absolute and normalized so that `.` has a name too. In /home/work it becomes
    // /home/work/ with an empty filename, and the parent path below then gives "work".
    std::string name = utf8Path(std::filesystem::absolute(source).lexically_normal().filename());
    if (name.empty())
        name = utf8Path(std::filesystem::absolute(source).lexically_normal().parent_path().filename());
    Kelm::URI destination = a.destination.empty() ? childLocation(Kelm::URI("./"), name) : siteLocation(a.destination);
    // The test for an empty LOCATION matters: that destination already ends in the name, and if it
    // were an existing folder docs, the name would be added again as docs/docs.
    if (!a.destination.empty() && (namesFolder(a.destination) || isSiteFolder(c.session, destination)))
        destination = childLocation(destination, name);

    if (a.recursive && LocalView::isFolder(source, true))
        putTree(c.session, source, destination, a.exclusive, c.warnings);
    else {
        HeldDestination held(c.session, destination, name);
        held.run([&] { putFile(c.session, source, held.location(), a.exclusive, held.names()); });
    }
}

// TO, or TO/name-of-FROM when TO is written as a folder or names an existing one.
Kelm::URI copyDestination(Context& c, const Kelm::URI& from)
{
    // With FROM docs/a.txt and an existing folder backup as TO, the result is backup/a.txt. A FROM
    // without a name is refused only in the folder case, the one place where its name is needed.
    Kelm::URI to = siteLocation(c.arguments.destination);
    if (namesFolder(c.arguments.destination) || isSiteFolder(c.session, to))
        return childLocation(to, sourceName(c.session, from));
    return to;
}

void copyCommand(Context& c)
{
    Kelm::URI from = siteLocation(c.arguments.source);
    Kelm::URI to = copyDestination(c, from);
    if (c.arguments.recursive && isSiteFolder(c.session, from))
        copyTree(c.session, from, to, c.warnings);
    else {
        HeldDestination held(c.session, to, lastName(resolvedOnSite(c.session, to)));
        held.run([&] { copyFile(c.session, from, held.location(), held.names()); });
    }
}

// The link check must come before Rename. Its result is not used, so it can stop the move only by
// throwing.
void moveCommand(Context& c)
{
    Kelm::URI from = siteLocation(c.arguments.source);
    checkMoveStaysOnLink(c.session, from, siteLinkInfo(c.session, from));
    c.session.channel().Rename(from, copyDestination(c, from));
}

// Only a folder with the recursive flag goes to removeTree; a file with that flag is removed as a
// single file, after the link check.
void removeCommand(Context& c)
{
    Kelm::URI target = siteLocation(c.arguments.location);
    if (c.arguments.recursive && isSiteFolder(c.session, target)) {
        removeTree(c.session, target);
        return;
    }
    checkRemovalStaysOnLink(c.session, target, siteLinkInfo(c.session, target));
    c.session.channel().RemoveFile(target);
}

void makeFolderCommand(Context& c)
{
    c.session.channel().MkDir(siteLocation(c.arguments.location));
}

// Ignores the recursive flag and never calls removeTree; it makes one RemoveDir call after the
// same link check as rm.
void removeFolderCommand(Context& c)
{
    Kelm::URI target = siteLocation(c.arguments.location);
    checkRemovalStaysOnLink(c.session, target, siteLinkInfo(c.session, target));
    c.session.channel().RemoveDir(target);
}

struct FileCommand {
    const char* name;
    void (*run)(Context&);
};

// Both functions below read this table, so a new command needs a row here as well as its
// definition in defineCommands. Names must be unique, because runFileCommand does not stop at the
// first match.
const FileCommand kFileCommands[] = {
    {"ls", listFolder},       {"stat", showStatus},  {"cat", catFile},          {"get", getCommand},
    {"put", putCommand},      {"cp", copyCommand},   {"mv", moveCommand},       {"rm", removeCommand},
    {"mkdir", makeFolderCommand}, {"rmdir", removeFolderCommand},
};

} // namespace

// Exact, case-sensitive match. Commands such as cd, open and help have no row and give false.
bool isFileCommand(const std::string& name)
{
    for (const FileCommand& command : kFileCommands)
        if (name == command.name)
            return true;
    return false;
}

// A name without a row runs nothing and reports nothing, so callers should ask isFileCommand
// first. Exceptions from the handler pass through to the caller.
void runFileCommand(Session& session, const CommandArguments& arguments, std::ostream& out, std::ostream& warnings)
{
    Context context{session, arguments, out, warnings};
    for (const FileCommand& command : kFileCommands)
        if (arguments.command == command.name)
            command.run(context);
}

} // namespace OstrelClient

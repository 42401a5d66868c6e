/*
 * Opens local files for a transfer and turns their failures into exceptions that name the path as
 * the user knows it. Input is a plain open after a folder check. Output goes to a newly created
 * partial file in the destination's folder; commit() flushes, closes and renames it, in that
 * order, and the destructor removes it if commit() did not get that far.
 */
#include "host/LocalFiles.h"

#include "host/DisplayName.h"
#include "host/ErrorReport.h"
#include "host/PartialNames.h"
#include "host/system/LocalPath.h"
#include "host/system/LocalRename.h"
#include "host/system/LocalView.h"

namespace OstrelClient {

namespace {

// "NAME.<random>.ostrel-partial" beside the destination.
std::filesystem::path partialPath(const std::filesystem::path& destination)
{
    // Staying in the same folder keeps the later rename within one directory.
    return destination.parent_path() / localPath(partialFileName(utf8Path(destination.filename()), randomPartialTag()));
}

KelmOstrel::OstrelException errorAt(const std::string& what, const std::string& shownPath, const SystemError& error)
{
    return clientError(error.category, what + " " + shownLocalPath(shownPath), error.text, error.code);
}

KelmOstrel::OstrelException errorAt(const std::string& what, const std::string& shownPath, const std::error_code& error)
{
    return errorAt(what, shownPath, systemError(error));
}

} // namespace

KelmOstrel::OstrelException localError(const std::string& what, const std::filesystem::path& path,
                                       const SystemError& error)
{
    return errorAt(what, utf8Path(path), error);
}

KelmOstrel::OstrelException localError(const std::string& what, const std::filesystem::path& path,
                                       const std::error_code& error)
{
    return localError(what, path, systemError(error));
}

// An empty shown text means the path itself is used in messages. With knownFile set, the caller
// vouches that the path is no folder, and the check is skipped.
LocalInput::LocalInput(const std::filesystem::path& path, const std::string& shown, bool knownFile)
    : filePath(path), shownPath(shown.empty() ? utf8Path(path) : shown)
{
    // Opening a folder for reading succeeds on POSIX; only the first read would fail.
    if (!knownFile && LocalView::isFolder(path, true))
        throw errorAt("cannot read a local folder as a file:", shownPath,
                      std::make_error_code(std::errc::is_a_directory));
    if (!buffer.open(path, knownFile))
        throw errorAt("cannot open local file", shownPath, buffer.failure());
}

KelmOstrel::OstrelException LocalInput::readFailure() const
{
    return errorAt("cannot read local file", shownPath, buffer.failure());
}

// With knownMissing set, the caller vouches that nothing is at the destination, so neither the
// folder check nor the special object check is made.
LocalOutput::LocalOutput(const std::filesystem::path& destination, const std::string& shown, bool knownMissing)
    : destinationPath(destination), shownDestination(shown.empty() ? utf8Path(destination) : shown), file(&buffer)
{
    if (!knownMissing && LocalView::isFolder(destination, true))
        throw errorAt("cannot write over the local folder", shownDestination,
                      std::make_error_code(std::errc::is_a_directory));
    if (const char* kind = knownMissing ? nullptr : LocalView::specialObjectKind(destination, true))
        throw clientError(KelmOstrel::NOT_A_FILE, "not writing into " + shownDestination + ": it is " + kind
                                                      + ", not a file (get LOCATION - writes to standard output)");
    // A name that is taken is someone else's: another name is tried, nothing replaced.
    std::error_code error;
    // Only a taken name leads to another try, with a fresh random tag; any other error ends the
    // loop at once. After eight taken names the last file_exists error is the one reported.
    for (int attempt = 0; attempt < 8; ++attempt) {
        writtenPath = partialPath(destination);
        error = buffer.createNew(writtenPath);
        if (error != std::errc::file_exists)
            break;
    }
    if (error) {
        writtenPath.clear();
        throw errorAt("cannot create local file", shownDestination, error);
    }
}

LocalOutput::~LocalOutput()
{
    if (committed)
        return;
    // Closed before removal, since Windows commonly refuses to delete a file that is still open.
    buffer.close();
    if (!writtenPath.empty()) {
        // The overload with an error code is used because a destructor must not throw.
        std::error_code ignored;
        std::filesystem::remove(writtenPath, ignored);
    }
}

std::string LocalOutput::shownWrittenFile() const
{
    // Joins the folder as the user wrote it with the partial file's real name, so "out/a.txt" is
    // shown as a file in "out" even if the path in use is a different one.
    return utf8Path(localPath(shownDestination).parent_path() / writtenPath.filename());
}

void LocalOutput::commit()
{
    // Flushing first lets a failed last write show in the stream's state, tested below along with
    // the result of closing.
    file.flush();
    std::error_code written = buffer.close();
    if (file.fail() || written)
        throw errorAt("cannot write local file", shownDestination,
                      written ? written : std::make_error_code(std::errc::io_error));
    // Reached only when all bytes were written and the file closed, so an incomplete file never
    // takes the destination's name.
    const std::error_code error = renameLocal(writtenPath, destinationPath);
    if (error)
        throw errorAt("cannot give the received file its name", shownDestination, error);
    // Set last: if anything above throws, the destructor still removes the partial file.
    committed = true;
}

KelmOstrel::OstrelException LocalOutput::writeFailure() const
{
    return errorAt("cannot write local file", shownDestination, buffer.writeError());
}

} // namespace OstrelClient

/*
 * Reads the share's setup from the environment once and hands out throwaway folders on that share.
 * The single ShareSite is built on the first get() and ends up either with its paths filled in or
 * with a reason why it cannot be used. A ShareFolder derives its server-side and share-side paths
 * from that site, so the site must be usable before a folder is made. Creating, filling and
 * removing a folder goes through the server's side; uri() and throughShare() lead to the same
 * place through the share.
 */
#include "ShareSite.h"

#include "ShareLocation.h"
#include "support/NativePath.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace OstrelTest {

namespace {

// An unset variable and one set to nothing both come back as an empty string, so callers need one
// test for either.
std::string variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

} // namespace

std::filesystem::file_time_type fileClockAt(std::int64_t unixSeconds, std::chrono::milliseconds fraction)
{
    using namespace std::chrono;
    const auto sinceEpoch = seconds(unixSeconds) + fraction;
    // The file clock's epoch differs between libraries; take it from the system clock.
    const auto systemNow = system_clock::now();
    // Read right after the system clock, since any time between the two readings shifts the
    // result. A moment one hour before systemNow becomes fileNow minus one hour.
    const auto fileNow = std::filesystem::file_time_type::clock::now();
    return fileNow + duration_cast<std::filesystem::file_time_type::duration>(
                         system_clock::time_point(duration_cast<system_clock::duration>(sinceEpoch)) - systemNow);
}

const ShareSite& ShareSite::get()
{
    // Built once, even with several threads calling; changes to the environment after that are not
    // seen.
    static const ShareSite site;
    return site;
}

ShareSite::ShareSite()
{
    // Set before the early return below, so that required() also holds for a site that turns out
    // to be unavailable. Only the exact text "1" counts.
    mustExist = variable("OSTREL_SHARE_REQUIRED") == "1";
    kind = variable("OSTREL_SHARE_KIND");
    control = variable("OSTREL_SHARE_CONTROL");
    const std::string served = variable("OSTREL_SHARE_SERVED");
    const char* locationVariable = shareLocationVariable();
    const std::string location = variable(locationVariable);
    if (location.empty() || served.empty() || control.empty()) {
        unavailable = std::string("no share: ") + locationVariable
                    + ", OSTREL_SHARE_SERVED and OSTREL_SHARE_CONTROL are not all set (scripts/share up; "
                      "eval \"$(scripts/share env)\" sets them, scripts/test-all does both)";
        return;
    }
    const ShareRoot root = shareRootAt(location);
    rootUri = root.uri;
    rootFolder = root.folder;
    servedFolder = servedFolderAt(served);
    // With an error code an unreachable mount becomes a reason to report instead of an exception
    // out of get().
    std::error_code error;
    if (!std::filesystem::is_directory(rootFolder, error))
        unavailable = "the share's folder " + location + " cannot be reached: " + error.message();
}

bool ShareSite::controlServer(const std::string& action) const
{
    // Starting the server waits for it to listen; the others are signals.
    return runControlScript(control, action, std::chrono::seconds(30));
}

ShareFolder::ShareFolder()
{
    static std::atomic<unsigned> counter{0};
    std::random_device device;
    std::ostringstream name;
    // The random part keeps runs apart, the counter the folders of one run. Both are in hex, so
    // the eleventh folder ends in "-a".
    name << "ostrel-share-test-" << std::hex << device() << "-" << counter++;
    folderName = name.str();
    std::filesystem::create_directory(served());
}

ShareFolder::~ShareFolder()
{
    std::error_code error;
    // Entries may have lost their permissions during a test. A directory gets them back before the
    // iterator steps on, and so before it is entered.
    for (auto it = std::filesystem::recursive_directory_iterator(served(), error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        // Kept apart from the loop's own error, so that one entry that refuses the change does not
        // end the walk.
        std::error_code ignored;
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add | std::filesystem::perm_options::nofollow,
                                     ignored);
    }
    std::filesystem::remove_all(served(), error);
}

Kelm::URI ShareFolder::uri() const
{
    Kelm::URI folder = ShareSite::get().root();
    // The trailing "/" marks a folder, so that relative names resolve beneath it and not beside
    // it.
    folder.SetPath(folder.GetPath() + Kelm::URI::EncodePathSegment(folderName) + "/");
    return folder;
}

std::filesystem::path ShareFolder::served(const std::string& relativeUtf8) const
{
    std::filesystem::path folder = ShareSite::get().served() / folderName;
    // Joining an empty path would add a trailing separator, so the folder is returned as it is.
    return relativeUtf8.empty() ? folder : folder / nativePath(relativeUtf8);
}

std::filesystem::path ShareFolder::throughShare(const std::string& relativeUtf8) const
{
    std::filesystem::path folder = ShareSite::get().rootPath() / folderName;
    return relativeUtf8.empty() ? folder : folder / nativePath(relativeUtf8);
}

void ShareFolder::writeServed(const std::string& relativeUtf8, const std::string& content) const
{
    std::ofstream out(served(relativeUtf8), std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out)
        throw std::runtime_error("cannot write " + relativeUtf8 + " on the server");
}

std::string ShareFolder::readServed(const std::string& relativeUtf8) const
{
    std::ifstream in(served(relativeUtf8), std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + relativeUtf8 + " on the server");
    std::ostringstream content;
    // An empty file sets the fail bit on `content` here; it is not checked, and the result is an
    // empty string.
    content << in.rdbuf();
    return content.str();
}

bool ShareFolder::existsServed(const std::string& relativeUtf8) const
{
    std::error_code error;
    // The link itself is looked at, so a dangling link exists. A status that fails for another
    // reason than a missing path also counts as existing.
    return std::filesystem::symlink_status(served(relativeUtf8), error).type()
        != std::filesystem::file_type::not_found;
}

} // namespace OstrelTest

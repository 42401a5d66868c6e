/*
 * Gives a test its own folder on disk and the means to fill and inspect it. The constructor
 * settles root, and file names and URIs are then resolved against it from UTF-8 text. Failing to
 * create the folder, or to read or write a file, throws, while the destructor ignores errors as it
 * deletes the tree.
 */
#include "support/TempFolder.h"

#include "support/NativePath.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace OstrelTest {

namespace {
std::string uniqueName()
{
    // Keeps names apart within one process even if the random device repeats a value.
    static std::atomic<unsigned> counter{0};
    std::random_device device;
    std::ostringstream name;
    name << "ostrel-test-" << std::hex << device() << "-" << counter++;
    return name.str();
}
} // namespace

TempFolder::TempFolder()
{
    std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path candidate = base / uniqueName();
        std::error_code error;
        // Also false, without an error, when the folder already exists; either way another name is
        // tried, up to 100 times.
        if (std::filesystem::create_directory(candidate, error)) {
            // Resolves links in the temporary folder's own path, so that root names the real
            // location.
            root = std::filesystem::canonical(candidate);
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempFolder::~TempFolder()
{
    std::error_code error;
    // Read-only files left by a test must not keep the folder alive.
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        std::error_code ignored;
        // Runs before the increment descends, so a subfolder closed to its owner can still be
        // listed; nofollow spares the target of a link, which may lie outside root.
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add | std::filesystem::perm_options::nofollow,
                                     ignored);
    }
    std::filesystem::permissions(root, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, error);
    std::filesystem::remove_all(root, error);
}

std::string TempFolder::utf8(const std::filesystem::path& path)
{
    return utf8Path(path);
}

std::filesystem::path TempFolder::path(const std::string& relativeUtf8) const
{
    // Expects a relative name: joining an absolute one would discard root.
    return root / nativePath(relativeUtf8);
}

Kelm::URI TempFolder::uri() const
{
    Kelm::URI folder = Kelm::URI::FromLocalPath(utf8(root));
    std::string p = folder.GetPath();
    if (p.empty() || p.back() != '/')
        folder.SetPath(p + "/");
    return folder;
}

Kelm::URI TempFolder::uri(const std::string& relativeUtf8) const
{
    return Kelm::URI::FromLocalPath(utf8(path(relativeUtf8)));
}

void TempFolder::writeFile(const std::string& relativeUtf8, const std::string& content) const
{
    std::ofstream out(path(relativeUtf8), std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out)
        throw std::runtime_error("cannot write test file " + relativeUtf8);
}

std::string TempFolder::readFile(const std::string& relativeUtf8) const
{
    std::ifstream in(path(relativeUtf8), std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read test file " + relativeUtf8);
    std::ostringstream content;
    // An empty file inserts nothing and sets only the fail bit of content, so the result is an
    // empty string.
    content << in.rdbuf();
    return content.str();
}

bool TempFolder::exists(const std::string& relativeUtf8) const
{
    std::error_code error;
    // Does not follow links, so a dangling link exists. A failed query can give a type other than
    // not_found, hence the check of error afterwards.
    return std::filesystem::symlink_status(path(relativeUtf8), error).type() != std::filesystem::file_type::not_found
        && !error;
}

void TempFolder::makeDirectory(const std::string& relativeUtf8) const
{
    // Makes missing parents too, and accepts a folder that is already there.
    std::filesystem::create_directories(path(relativeUtf8));
}

} // namespace OstrelTest

/*
 * Prepares the files and folders that benchmarks work on and clears up between copies. Both ensure
 * functions reuse what an earlier run left and otherwise build it anew, with the step that
 * declares it finished at the end: a rename for a file, a marker for a folder. Failed POSIX calls
 * are reported through raiseSystemError, and Descriptor closes its file when such an exception
 * passes.
 */
#include "support/WorkFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace OstrelBench {

namespace {

// Reads errno itself, so call it directly after the failing call, before anything else can change
// the value.
[[noreturn]] void raiseSystemError(const std::string& what, const std::filesystem::path& path)
{
    throw std::system_error(errno, std::generic_category(), what + " " + path.string());
}

// A file descriptor closed on every way out.
class Descriptor {
public:
    explicit Descriptor(int descriptor) : descriptor(descriptor) {}
    ~Descriptor()
    {
        if (descriptor >= 0)
            ::close(descriptor);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return descriptor; }

private:
    int descriptor;
};

// Not all zeros, so that no layer can take a shortcut on empty pages.
std::vector<char> patternChunk(std::size_t size)
{
    std::vector<char> chunk(size);
    std::uint32_t state = 2463534242u;
    // A xorshift generator with a fixed start, so every call yields the same bytes for a given
    // size. The start must not be zero: shifts and xors would then give zero forever.
    for (char& byte : chunk) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<char>(state);
    }
    return chunk;
}

} // namespace

void ensureFile(const std::filesystem::path& path, std::uint64_t size)
{
    std::error_code ignored;
    if (std::filesystem::is_regular_file(path, ignored) && std::filesystem::file_size(path, ignored) == size)
        return;
    std::filesystem::create_directories(path.parent_path());
    // An interrupted write leaves its remains under this name, where the size test above does not
    // look; the next attempt truncates them.
    const std::filesystem::path partial = path.string() + ".partial";
    {
        Descriptor file(::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
        if (file.get() < 0)
            raiseSystemError("cannot create", partial);
        const std::vector<char> chunk = patternChunk(1 << 20);
        std::uint64_t written = 0;
        while (written < size) {
            // For 2621440 bytes the loop asks for 1048576, 1048576 and then 524288. After a short
            // write it continues from the chunk's beginning, so the size comes out exact but the
            // pattern shifts. A size of 0 skips the loop and gives an empty file.
            const std::size_t count =
                static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), size - written));
            const ssize_t result = ::write(file.get(), chunk.data(), count);
            if (result < 0) {
                if (errno == EINTR)
                    continue;
                raiseSystemError("cannot write", partial);
            }
            written += static_cast<std::uint64_t>(result);
        }
    }
    std::filesystem::rename(partial, path);
}

void ensureListingFolder(const std::filesystem::path& folder, std::uint32_t entries)
{
    // Kept outside the folder so that it does not become an extra entry in the listing.
    const std::filesystem::path marker = folder.string() + ".complete";
    std::error_code ignored;
    if (std::filesystem::exists(marker, ignored) && std::filesystem::is_directory(folder, ignored))
        return;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    char name[64];
    for (std::uint32_t index = 0; index < entries; ++index) {
        // Longer than a short-string buffer, as real names usually are.
        std::snprintf(name, sizeof name, "document-%07u.txt", static_cast<unsigned>(index));
        const std::filesystem::path entry = folder / name;
        Descriptor file(::open(entry.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
        if (file.get() < 0)
            raiseSystemError("cannot create", entry);
        // Stores the first eight characters of the name, "document", as the content.
        if (::write(file.get(), name, 8) != 8)
            raiseSystemError("cannot write", entry);
    }
    // Reached only after every entry has been written, since a failure in the loop throws.
    Descriptor done(::open(marker.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
    if (done.get() < 0)
        raiseSystemError("cannot create", marker);
}

void removeIfPresent(const std::filesystem::path& path)
{
    // ENOENT also covers a missing parent folder, which counts as nothing to remove.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        raiseSystemError("cannot remove", path);
}

void flushFileSystemOf(const std::filesystem::path& folder)
{
    // syncfs acts on the whole file system behind a descriptor, so opening the folder read-only is
    // enough.
    Descriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY));
    if (directory.get() < 0 || ::syncfs(directory.get()) != 0)
        raiseSystemError("cannot flush the file system of", folder);
}

} // namespace OstrelBench

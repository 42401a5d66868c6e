#ifndef OSTREL_LAN_LOCALFILE_H
#define OSTREL_LAN_LOCALFILE_H

#include "lan/ResolvedLocation.h"

#include <platform/Win32Api.h>

#include <Kelm/URI.h>

#include <cstdint>

namespace KelmOstrel {

class LANNetChannelProcessor;

// One open file of a data transfer. It holds the resolved URI of its file and raises every
// failure with it, closes on every way out and, when asked, deletes what it wrote, so that
// a transfer either completes or leaves no destination behind. It deletes only the object
// that it holds open, never whatever its name reaches by then.
class LocalFile {
public:
    enum OpenMode {
        OpenRead = 0,  // an existing file, for reading
        OpenWrite = 1  // created or truncated, for writing
    };

    // What Size() gives when the size cannot be read.
    static constexpr std::uint64_t kSizeUnknown = ~static_cast<std::uint64_t>(0);

    // Resolves `fileUri` through `processor`, against its working directory, and opens its
    // file. `exclusive` matters only for OpenWrite: the file must not exist yet. With
    // `distinctFrom`, opening for writing is refused before anything is truncated when the
    // path names that file's very object.
    LocalFile(LANNetChannelProcessor& processor, Kelm::URI fileUri, OpenMode mode, bool exclusive,
              const LocalFile* distinctFrom = nullptr);
    ~LocalFile();
    LocalFile(const LocalFile&) = delete;
    LocalFile& operator=(const LocalFile&) = delete;

    // The URI of the file, resolved: what the transfer's own errors about this file carry.
    const Kelm::URI& Uri() const;
    // One system call each; a partial count is the caller's business. 0 read is the end.
    void Read(void* buffer, std::uint32_t count, std::uint32_t& bytesRead);
    void Write(const void* buffer, std::uint32_t count, std::uint32_t& bytesWritten);
    // The size as the open found it, for a transfer's total. Never raises: kSizeUnknown when
    // the size cannot be read.
    std::uint64_t Size() const;
    void SetDeleteOnClose(bool deleteWhenClosed);
    // Closes the file now (the destructor does it otherwise) and, when it is marked, deletes
    // it through its handle, so that no name that another process may have taken over meanwhile
    // is ever deleted. False when the file was marked but still stands under its path.
    bool Close();

private:
    const ResolvedLocation location;
    bool deleteOnClose;
    HANDLE handle;
};

} // namespace KelmOstrel

#endif

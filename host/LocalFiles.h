#ifndef OSTREL_HOST_LOCALFILES_H
#define OSTREL_HOST_LOCALFILES_H

#include "host/LocalReadBuffer.h"
#include "host/LocalWriteBuffer.h"
#include "host/SystemError.h"

#include <OstrelLAN/OstrelException.h>

#include <filesystem>
#include <istream>
#include <ostream>
#include <system_error>

namespace OstrelClient {

// The host's own side of get and put: local files as streams for the channel. Failures are
// reported as OstrelException in the channel's categories, so they read and exit alike.

// An existing local file, opened for reading.
class LocalInput {
public:
    explicit LocalInput(const std::filesystem::path& path);
    std::istream& stream() { return file; }
    const std::filesystem::path& path() const { return filePath; }

    // After a request that read it has failed: the read's failure, if that was the cause.
    bool readFailed() const { return buffer.failed(); }
    KelmOstrel::OstrelException readFailure() const;

private:
    std::filesystem::path filePath;
    LocalReadBuffer buffer;
    std::istream file{&buffer};
};

// A local file being written. Its bytes go to a partial file beside it that takes the
// file's name only on commit(), so an aborted or failed transfer leaves no partial file and
// keeps a file that was there before. The partial file's name has a random part and the
// file is created exclusively, so that nothing planted under a name can be written through
// or over. A destination that is not a regular file (a device, a pipe) is written in place.
class LocalOutput {
public:
    explicit LocalOutput(const std::filesystem::path& destination);
    ~LocalOutput();
    LocalOutput(const LocalOutput&) = delete;
    LocalOutput& operator=(const LocalOutput&) = delete;

    std::ostream& stream() { return file; }
    const std::filesystem::path& path() const { return destinationPath; }
    // The file being written: a partial file of another name until commit, or the
    // destination itself when it is no regular file (a device, a FIFO).
    const std::filesystem::path& writtenFile() const { return writtenPath; }

    // Closes the file and gives it its name; throws when either fails.
    void commit();

    // After a request that wrote it has failed: the write's failure, if that was the cause.
    bool writeFailed() const { return static_cast<bool>(buffer.writeError()); }
    KelmOstrel::OstrelException writeFailure() const;

private:
    std::filesystem::path destinationPath;
    std::filesystem::path writtenPath;
    LocalWriteBuffer buffer;
    std::ostream file;
    bool committed = false;
};

// A local failure, for the file named, with the system's category, code and text.
KelmOstrel::OstrelException localError(const std::string& what, const std::filesystem::path& path,
                                       const SystemError& error);
KelmOstrel::OstrelException localError(const std::string& what, const std::filesystem::path& path,
                                       const std::error_code& error);

// Creates the local folder unless it exists as a folder already.
void ensureLocalFolder(const std::filesystem::path& path);

} // namespace OstrelClient

#endif

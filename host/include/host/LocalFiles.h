#ifndef OSTREL_HOST_LOCALFILES_H
#define OSTREL_HOST_LOCALFILES_H

#include "host/system/LocalReadBuffer.h"
#include "host/system/LocalWriteBuffer.h"
#include "host/system/SystemError.h"

#include <OstrelLAN/OstrelException.h>

#include <filesystem>
#include <istream>
#include <ostream>
#include <string>
#include <system_error>

namespace OstrelClient {

// The host's own side of get and put: local files as streams for the channel. Failures are
// reported as OstrelException in the channel's categories, so they read and exit alike.

// An existing local file, opened for reading.
class LocalInput {
public:
    // `shownPath`: the file as messages name it (default: its path). `knownFile`: the caller
    // has seen that `path` leads to a regular file, which is not looked at again.
    explicit LocalInput(const std::filesystem::path& path, const std::string& shownPath = std::string(),
                        bool knownFile = false);
    std::istream& stream() { return file; }
    const std::filesystem::path& path() const { return filePath; }
    // Its size and last-write time now; false for a pipe or a device, whose data is a stream.
    bool state(FileState& current) const { return buffer.state(current); }

    // After a request that read it has failed: the read's failure, if that was the cause.
    bool readFailed() const { return buffer.failed(); }
    KelmOstrel::OstrelException readFailure() const;

private:
    std::filesystem::path filePath;
    std::string shownPath;
    LocalReadBuffer buffer;
    std::istream file{&buffer};
};

// A local file being written. Its bytes go to a partial file beside it that takes the
// file's name only on commit(), so an aborted or failed transfer leaves no partial file and
// keeps a file that was there before. The partial file's name has a random part and the
// file is created exclusively, so that nothing planted under a name can be written through
// or over; commit() replaces whatever is at the destination, a link itself rather than what
// it leads to. A destination that holds no file (a folder, a pipe, a device) is refused:
// writing into a pipe or device would hand the bytes to whoever reads it.
class LocalOutput {
public:
    // `shownDestination`: the destination as messages name it (default: its path).
    // `knownMissing`: the caller has seen that nothing has the destination's name, which is
    // not looked at again (commit() replaces what may have taken it meanwhile, a folder
    // excepted, as it replaces any file).
    explicit LocalOutput(const std::filesystem::path& destination, const std::string& shownDestination = std::string(),
                         bool knownMissing = false);
    ~LocalOutput();
    LocalOutput(const LocalOutput&) = delete;
    LocalOutput& operator=(const LocalOutput&) = delete;

    std::ostream& stream() { return file; }
    const std::filesystem::path& path() const { return destinationPath; }
    // The partial file being written, and its name as messages show it.
    const std::filesystem::path& writtenFile() const { return writtenPath; }
    std::string shownWrittenFile() const;

    // Closes the file and gives it its name; throws when either fails.
    void commit();

    // After a request that wrote it has failed: the write's failure, if that was the cause.
    bool writeFailed() const { return static_cast<bool>(buffer.writeError()); }
    KelmOstrel::OstrelException writeFailure() const;

private:
    std::filesystem::path destinationPath;
    std::string shownDestination;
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

} // namespace OstrelClient

#endif

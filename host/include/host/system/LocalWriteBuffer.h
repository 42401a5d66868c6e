#ifndef OSTREL_HOST_SYSTEM_LOCALWRITEBUFFER_H
#define OSTREL_HOST_SYSTEM_LOCALWRITEBUFFER_H

#include <cstdint>
#include <filesystem>
#include <streambuf>
#include <system_error>
#include <vector>

namespace OstrelClient {

// The bytes of a local file being written, as a stream buffer over the system's own file
// handle: a file stream cannot be asked to create its file exclusively, or not to follow a
// link. A failed write makes the stream fail and keeps the system's error for the report.
class LocalWriteBuffer : public std::streambuf {
public:
    LocalWriteBuffer();
    ~LocalWriteBuffer() override;
    LocalWriteBuffer(const LocalWriteBuffer&) = delete;
    LocalWriteBuffer& operator=(const LocalWriteBuffer&) = delete;

    // A new file: fails with file_exists when the name is taken, by anything, a link
    // included, and never writes through one (O_CREAT|O_EXCL|O_NOFOLLOW, CREATE_NEW).
    std::error_code createNew(const std::filesystem::path& path);

    // Writes what is buffered and closes the file; the first error of writing or closing.
    std::error_code close();
    std::error_code writeError() const { return firstError; }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* bytes, std::streamsize count) override;
    int sync() override;

private:
    bool flushBuffer();
    // The system's calls, one file per platform.
    bool writeAll(const char* bytes, std::size_t count);
    std::error_code closeHandle();

    std::intptr_t handle;
    std::vector<char> buffer;
    std::error_code firstError;
};

} // namespace OstrelClient

#endif

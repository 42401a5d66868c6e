#ifndef OSTREL_HOST_LOCALFILEBUFFER_H
#define OSTREL_HOST_LOCALFILEBUFFER_H

#include "host/SystemError.h"

#include <cstdint>
#include <filesystem>
#include <streambuf>
#include <vector>

namespace OstrelClient {

// A local file as a stream buffer on the platform's own file calls, so that a failure keeps
// the system's code and text: the stream it serves only learns that it failed (a failed
// write or read leaves it with badbit), and failure() tells why. The channel reads and
// writes it on its worker thread; failure() is for after the request has ended.
class LocalFileBuffer : public std::streambuf {
public:
    enum class Mode { Read, CreateOrTruncate };

    LocalFileBuffer();
    ~LocalFileBuffer() override;
    LocalFileBuffer(const LocalFileBuffer&) = delete;
    LocalFileBuffer& operator=(const LocalFileBuffer&) = delete;

    // False when the file cannot be opened; failure() says why.
    bool open(const std::filesystem::path& path, Mode mode);
    // Writes what is buffered and closes; false when either fails.
    bool close();

    bool failed() const { return hasFailure; }
    const SystemError& failure() const { return firstFailure; }

protected:
    int_type underflow() override;
    int_type overflow(int_type c) override;
    int sync() override;
    pos_type seekoff(off_type offset, std::ios_base::seekdir way, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

private:
    enum class Origin { Start, Current, End };

    // The platform's part. Each returns false (or -1) on failure with the system's error
    // still to be read by lastSystemError().
    bool openNative(const std::filesystem::path& path, Mode mode);
    bool readNative(char* into, std::size_t size, std::size_t& count);
    bool writeNative(const char* from, std::size_t size);
    std::int64_t seekNative(std::int64_t offset, Origin origin);
    bool closeNative();

    bool writePending();
    // Keeps the first failure only: later ones are its consequences.
    void recordFailure();

    std::intptr_t handle = -1;
    bool isOpen = false;
    Mode mode = Mode::Read;
    std::vector<char> buffer;
    bool hasFailure = false;
    SystemError firstFailure;
};

} // namespace OstrelClient

#endif

#ifndef OSTREL_HOST_SYSTEM_LOCALREADBUFFER_H
#define OSTREL_HOST_SYSTEM_LOCALREADBUFFER_H

#include "host/system/FileState.h"
#include "host/system/SystemError.h"

#include <cstdint>
#include <filesystem>
#include <streambuf>
#include <vector>

namespace OstrelClient {

// The bytes of a local file being read, as a stream buffer over the system's own file
// handle, so that a failed read keeps the system's code and text: the stream it serves only
// learns that it failed (badbit), and failure() tells why. It can tell its position and
// size, so the channel knows a transfer's total. The channel reads it on its worker thread;
// failure() is for after the request has ended.
class LocalReadBuffer : public std::streambuf {
public:
    LocalReadBuffer();
    ~LocalReadBuffer() override;
    LocalReadBuffer(const LocalReadBuffer&) = delete;
    LocalReadBuffer& operator=(const LocalReadBuffer&) = delete;

    // False when the file cannot be opened; failure() says why. `knownFile`: the caller has
    // seen that `path` leads to a regular file, which need not be looked at again.
    bool open(const std::filesystem::path& path, bool knownFile = false);
    void close();

    // The open file's size and last-write time; false for an object whose data is a stream
    // (a pipe, a device), which has none to compare, and when the system cannot say.
    bool state(FileState& current) const;

    bool failed() const { return hasFailure; }
    const SystemError& failure() const { return firstFailure; }

protected:
    int_type underflow() override;
    pos_type seekoff(off_type offset, std::ios_base::seekdir way, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

private:
    enum class Origin { Start, Current, End };
    enum class NativeRead {
        Data,   // `count` bytes, none at the end of the file
        GaveUp, // a quiet pipe's wait ended by Ctrl-C: not the file's failure
        Failed  // the system's error is to be read by lastSystemError()
    };

    // The system's calls, one file per platform. Each returns false (or -1) on failure with
    // the system's error still to be read by lastSystemError().
    // Sets mayWaitForData and isRegularFile.
    bool openNative(const std::filesystem::path& path, bool knownFile);
    NativeRead readNative(char* into, std::size_t size, std::size_t& count);
    std::int64_t seekNative(std::int64_t offset, Origin origin);
    bool stateNative(FileState& current) const;
    void closeNative();

    // Keeps the first failure only: later ones are its consequences.
    void recordFailure();

    std::intptr_t handle = -1;
    bool isOpen = false;
    // A FIFO, a device or a socket, whose read may wait for data as long as its writer likes.
    bool mayWaitForData = false;
    // A regular file, whose position the buffer follows itself (-1: the system is asked), so
    // that the channel's look at the size of its source costs no calls of its own.
    bool isRegularFile = false;
    std::int64_t nativeOffset = -1;
    std::vector<char> buffer;
    bool hasFailure = false;
    SystemError firstFailure;
};

} // namespace OstrelClient

#endif

#include "lan/LANNetChannelProcessor.h"

#include "contract/RaiseError.h"
#include "lan/LocalFile.h"

#include <cstdint>
#include <ios>

namespace KelmOstrel {

namespace {

// Every read asks for one whole block; one buffer of this size serves a whole transfer.
constexpr std::uint32_t TransferBlockSize = 4096;

double totalOf(std::uint64_t size)
{
    return size == LocalFile::kSizeUnknown ? -1.0 : static_cast<double>(size);
}

void clearFailBit(std::istream& stream)
{
    stream.clear(stream.rdstate() & ~std::ios::failbit);
}

// The figures of one transfer, for the listener. A report also ends the transfer with
// ABORTED once the host has asked for an abort.
class TransferProgress {
public:
    TransferProgress(LANNetChannelProcessor& processor, double total) : processor(processor), total(total) {}

    void Count(std::uint32_t bytes) { done += bytes; }
    void Report() { processor.ReportProgress(done, total); }

private:
    LANNetChannelProcessor& processor;
    const double total;
    double done = 0.0;
};

// What one read from a transfer's source gave.
struct SourceBlock {
    std::uint32_t count; // 0: the source has ended
    bool last;           // the source is known to have nothing after these bytes
};

// The write loop of every transfer into a file: `readSource` fills the buffer with up to
// TransferBlockSize bytes, and the block is written whole, however few bytes each write
// takes. Progress is reported before every read and before each write that a short write
// left to do.
template <class ReadSource>
void writeBlocks(LocalFile& destination, TransferProgress& progress, ReadSource readSource)
{
    char buffer[TransferBlockSize];
    for (;;) {
        progress.Report();
        const SourceBlock block = readSource(buffer);
        if (block.count == 0)
            return;
        std::uint32_t offset = 0;
        for (;;) {
            std::uint32_t written = 0;
            destination.Write(buffer + offset, block.count - offset, written);
            offset += written;
            progress.Count(written);
            if (offset == block.count)
                break;
            progress.Report();
        }
        if (block.last)
            return;
    }
}

// Deletes the destination that a failure cut short; when it cannot be deleted, the failure
// says which file was left incomplete, so that nobody takes it for a finished one.
void discardAfterFailure(LocalFile& destination, OstrelException& failure)
{
    if (!destination.Close())
        failure.message += " The incomplete destination could not be deleted: "
            + withoutCredentials(destination.Uri()).ToString(false);
}

// Runs a copy into `destination`, marked for deletion: it stays only when the copy completes.
template <class Copy>
void completeOrDiscard(LocalFile& destination, Copy copy)
{
    try {
        copy();
    } catch (OstrelException& failure) {
        discardAfterFailure(destination, failure);
        throw;
    }
    destination.SetDeleteOnClose(false);
}

} // namespace

void LANNetChannelProcessor::GetData(const Kelm::URI& source, std::ostream& destination, NetChannelListener*, bool)
{
    LocalFile file(*this, source, LocalFile::OpenRead, false);

    const double total = totalOf(file.Size());
    double done = 0.0;
    char buffer[TransferBlockSize];
    std::uint32_t bytesRead = 0;
    do {
        ReportProgress(done, total);
        file.Read(buffer, TransferBlockSize, bytesRead);
        destination.write(buffer, static_cast<std::streamsize>(bytesRead));
        done += bytesRead;
    } while (bytesRead != 0 && destination.good());

    // Flushing is the host's business: the stream is left as the host gave it.
    if (destination.fail())
        raiseError(STREAM_ERROR, file.Uri(), "ostream error. URI likely irrelevant.");
}

void LANNetChannelProcessor::PutData(std::istream& source, const Kelm::URI& destination, bool exclusive,
                                     NetChannelListener*, bool)
{
    // Judged before the open, so that a stream with nothing to give truncates nothing.
    if (source.fail())
        raiseError(STREAM_ERROR, destination, "istream error before operation. URI likely irrelevant.");
    if (source.eof())
        raiseError(STREAM_ERROR, destination, "istream at eof before operation. URI likely irrelevant.");

    LocalFile file(*this, destination, LocalFile::OpenWrite, exclusive);
    file.SetDeleteOnClose(true);
    completeOrDiscard(file, [&, this] {
        double total = -1.0;
        const std::istream::pos_type start = source.tellg();
        if (start != std::istream::pos_type(-1)) {
            source.seekg(0, std::ios::end);
            const std::istream::pos_type end = source.tellg();
            if (end != std::istream::pos_type(-1)) {
                source.seekg(start);
                // Copying from anywhere but the start would store the wrong bytes as a success.
                if (source.fail())
                    raiseError(STREAM_ERROR, file.Uri(), "istream error. URI likely irrelevant.");
                total = static_cast<double>(end - start);
            }
        }
        clearFailBit(source);

        TransferProgress progress(*this, total);
        writeBlocks(file, progress, [&source](char* buffer) {
            source.read(buffer, TransferBlockSize);
            const auto count = static_cast<std::uint32_t>(source.gcount());
            // A short last block sets both bits; only the end counts then, not a failure.
            if (source.fail() && source.eof())
                clearFailBit(source);
            return SourceBlock{count, !source.good()};
        });

        if (source.fail())
            raiseError(STREAM_ERROR, file.Uri(), "istream error. URI likely irrelevant.");
    });
}

void LANNetChannelProcessor::RemoteCopy(const Kelm::URI& from, const Kelm::URI& to, NetChannelListener*, bool)
{
    // The source first: one that cannot be opened must never create or truncate the destination.
    LocalFile source(*this, from, LocalFile::OpenRead, false);
    LocalFile destination(*this, to, LocalFile::OpenWrite, false, &source);
    destination.SetDeleteOnClose(true);

    completeOrDiscard(destination, [&, this] {
        // Each byte is counted twice, once read and once written.
        const std::uint64_t size = source.Size();
        TransferProgress progress(*this, size == LocalFile::kSizeUnknown ? -1.0 : 2.0 * static_cast<double>(size));
        writeBlocks(destination, progress, [&](char* buffer) {
            std::uint32_t bytesRead = 0;
            source.Read(buffer, TransferBlockSize, bytesRead);
            if (bytesRead != 0) {
                progress.Count(bytesRead);
                progress.Report();
            }
            return SourceBlock{bytesRead, false};
        });
    });
}

} // namespace KelmOstrel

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

        double done = 0.0;
        char buffer[TransferBlockSize];
        std::uint32_t pendingOffset = 0;
        std::uint32_t pendingCount = 0;
        do {
            ReportProgress(done, total);
            if (pendingCount == 0 && !source.eof()) {
                source.read(buffer, TransferBlockSize);
                pendingOffset = 0;
                pendingCount = static_cast<std::uint32_t>(source.gcount());
                // A short last block sets both bits; only the end counts then, not a failure.
                if (source.fail() && source.eof())
                    clearFailBit(source);
            }
            if (pendingCount != 0) {
                std::uint32_t written = 0;
                file.Write(buffer + pendingOffset, pendingCount, written);
                pendingOffset += written;
                pendingCount -= written;
                done += written;
            }
        } while (source.good() || pendingCount != 0);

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
        const double total = size == LocalFile::kSizeUnknown ? -1.0 : 2.0 * static_cast<double>(size);
        double done = 0.0;
        char buffer[TransferBlockSize];
        std::uint32_t pendingOffset = 0;
        std::uint32_t pendingCount = 0;
        for (;;) {
            ReportProgress(done, total);
            if (pendingCount == 0) {
                std::uint32_t bytesRead = 0;
                source.Read(buffer, TransferBlockSize, bytesRead);
                if (bytesRead == 0)
                    break;
                done += bytesRead;
                ReportProgress(done, total);
                pendingOffset = 0;
                pendingCount = bytesRead;
            }
            std::uint32_t written = 0;
            destination.Write(buffer + pendingOffset, pendingCount, written);
            pendingOffset += written;
            pendingCount -= written;
            done += written;
        }
    });
}

} // namespace KelmOstrel

// A server killed in the middle of each transfer and of a listing (bounds and what must hold:
// ShareFaultFixture.h).

#include "ShareFaultFixture.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <set>
#include <sstream>
#include <string>

namespace OstrelTest {
namespace {

enum class Transfer { GetData, PutData, RemoteCopy };

std::string transferName(const ::testing::TestParamInfo<Transfer>& info)
{
    static const char* names[] = {"GetData", "PutData", "RemoteCopy"};
    return names[static_cast<int>(info.param)];
}

class KilledServerTransferTest : public ShareFaultTest, public ::testing::WithParamInterface<Transfer> {};

TEST_P(KilledServerTransferTest, EndsWithAnIoErrorAndTheChannelWorksAgainAfterARestart)
{
    const Transfer transfer = GetParam();
    const std::string content = seededBytes(kTransferSize, 12);
    folder->writeServed("keep.txt", "kept");
    if (transfer != Transfer::PutData)
        folder->writeServed("source.bin", content);

    RecordingListener listener;
    FaultPoint point;
    point.armAtBytes(listener, kFaultAtBytes);
    std::istringstream in(content);
    std::ostringstream out;
    switch (transfer) {
    case Transfer::GetData: channel->GetData(Kelm::URI("source.bin"), out, &listener, true); break;
    case Transfer::PutData: channel->PutData(in, Kelm::URI("destination.bin"), false, &listener, true); break;
    case Transfer::RemoteCopy:
        channel->RemoteCopy(Kelm::URI("source.bin"), Kelm::URI("destination.bin"), &listener, true);
        break;
    }
    ASSERT_TRUE(point.waitUntilReached()) << "the transfer never passed its first mebibyte";
    fault("kill");
    const auto killedAt = steady_clock::now();
    point.release();

    const bool endedInTime = listener.waitForFinal(1, kKilledBound);
    const auto took = duration_cast<milliseconds>(steady_clock::now() - killedAt);
    if (!endedInTime && onWindows()) {
        // Under Wine a write to this mount whose server was killed is sometimes held until
        // the server returns (seen in about one run of three, for PutData and RemoteCopy,
        // never in the Linux build, whose layer makes the same calls): Wine's write waits,
        // not the channel. What must hold then: the request ends, with an error, once the
        // server is back.
        std::cout << "note: under Wine the transfer cut by the killed server was held until the "
                     "server returned\n";
        restoreServer();
        ASSERT_TRUE(listener.waitForFinal(1, kKilledBound)) << "no end after the server returned";
        const OstrelException error = caughtError([&] { channel->ThrowLastError(); });
        EXPECT_NE(error.category, ABORTED) << error.message;
    } else {
        if (!endedInTime) {
            restoreServer(); // lets the request end before its listener and streams go
            listener.waitForFinal(1, kKilledBound);
            FAIL() << "no end within " << kKilledBound.count() << " s";
        }
        const OstrelException error = caughtError([&] { channel->ThrowLastError(); });
        // The mount reports a lost server as an I/O error. Under Wine a held write (see
        // above) that ends by itself, after about a minute, fails instead with the handle
        // the mount has dropped meanwhile: "Invalid handle" (6), which no category names.
        const bool heldUnderWine = onWindows() && error.protocolErrorCode == 6;
        if (heldUnderWine)
            std::cout << "note: under Wine the transfer cut by the killed server ended after " << took.count()
                      << " ms with \"" << error.systemMessage << "\"\n";
        else
            EXPECT_EQ(error.category, IO_ERROR) << error.message << " / " << error.systemMessage << " (code "
                                                << error.protocolErrorCode << ")";
        EXPECT_FALSE(error.systemMessage.empty());
        RecordProperty("endedAfterMilliseconds", static_cast<int>(took.count()));
    }

    expectWorkingAgainWith("keep.txt", "kept");
    if (transfer != Transfer::PutData) {
        EXPECT_TRUE(folder->readServed("source.bin") == content) << "the source changed";
    }
    if (transfer != Transfer::GetData && folder->existsServed("destination.bin")) {
        // The destination could not be removed while the server was gone. What remains holds
        // only the transfer's own bytes, never anything else, and is shorter than the source.
        const std::string left = folder->readServed("destination.bin");
        EXPECT_LT(left.size(), content.size());
        EXPECT_TRUE(content.compare(0, left.size(), left) == 0) << "the partial destination holds foreign bytes";
    }
}

INSTANTIATE_TEST_SUITE_P(Transfers, KilledServerTransferTest,
                         ::testing::Values(Transfer::GetData, Transfer::PutData, Transfer::RemoteCopy),
                         transferName);

TEST_F(ShareFaultTest, AListingCutByAKilledServerEndsCompleteOrWithAnIoError)
{
    const int count = 600;
    const ServedFiles files = fillWithDatedFiles(*folder, count);
    std::set<std::string> expected;
    for (const auto& file : files)
        expected.insert(file.first);

    RecordingListener listener;
    FaultPoint point;
    point.armAtNotification(listener, 100);
    DirListing entries;
    channel->GetDirListing(Kelm::URI("."), entries, 1, &listener, true);
    ASSERT_TRUE(point.waitUntilReached());
    fault("kill");
    point.release();

    ASSERT_TRUE(endedWithin(listener, kKilledBound)) << "no end within " << kKilledBound.count() << " s";
    // Complete or cut short, every entry is what the server holds.
    EXPECT_EQ(untrueEntries(entries, files), "");
    try {
        channel->ThrowLastError();
        // The mount may have read the whole folder before the server died: then the
        // listing must be complete and right.
        std::set<std::string> listed;
        for (const DirEntry& entry : entries)
            listed.insert(entry.name.GetFilename(true));
        if (onWindows()) {
            // Wine ends a search whose folder can no longer be read as if the folder had
            // ended (FindNextFileW says ERROR_NO_MORE_FILES), so a cut listing cannot be told
            // from a short one; a Windows share client reports the lost connection. What
            // can hold here: nothing invented, nothing twice.
            EXPECT_EQ(listed.size(), entries.size());
            EXPECT_TRUE(std::includes(expected.begin(), expected.end(), listed.begin(), listed.end()));
            std::cout << "note: under Wine the cut listing ended with " << listed.size() << " of "
                      << expected.size() << " entries and no error\n";
        } else {
            EXPECT_EQ(listed, expected);
        }
    } catch (const OstrelException& error) {
        EXPECT_EQ(error.category, IO_ERROR) << error.message << " / " << error.systemMessage;
    }
    expectWorkingAgainWith("keep.txt", "kept");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder->served()), {}), count + 1);
}

} // namespace
} // namespace OstrelTest

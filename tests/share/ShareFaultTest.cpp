// The server of the share dies or stalls in the middle of a request. The request must end
// with a clear error within a stated bound, nobody waiting on the channel may be held past
// it, Abort and delete return at once, the channel works again once the server is back, and
// nothing the channel did not create is changed.
//
// Bounds. scripts/share sets smbnetfs's timeouts: a call to the server fails after 3 s
// (smb_timeout, no retries) and a mount worker that does not answer is replaced after 10 s
// (reply_timeout). One request makes a few such calls: a stalled listing was measured ending
// after 9 s, a stalled read after 8-15 s in the Linux build and 15-25 s under Wine, so a
// stalled request must end within kStalledBound (60 s). A killed server drops its
// connections and the next call usually fails at once (measured: under 0.1 s), but a write
// under Wine once took 20 s, as a mount worker waited to be replaced; kKilledBound (60 s) is
// the stalled bound again. sshfs fails at once in both cases.

#include "ShareFixture.h"
#include "support/CaughtError.h"
#include "support/Latch.h"
#include "support/RecordingListener.h"
#include "support/SeededBytes.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <iostream>
#include <set>
#include <sstream>
#include <string>

using namespace KelmOstrel;
using namespace std::chrono;

namespace OstrelTest {
namespace {

constexpr seconds kKilledBound{60};
constexpr seconds kStalledBound{60};
// A direct operation (Abort) and delete never wait for the worker.
constexpr seconds kDirectBound{5};

// Large enough that a kill at the first mebibyte always falls inside the transfer.
constexpr std::size_t kTransferSize = 24u << 20;
constexpr double kFaultAtBytes = 1u << 20;

// Holds the worker inside its progress notification once `bytes` are done (or at the
// `count`th notification of a listing) until the test has faulted the server. Notify holds
// the channel's lock, so nothing but the server is touched while it waits.
class FaultPoint {
public:
    void armAtBytes(RecordingListener& listener, double bytes)
    {
        listener.onNotify = [this, bytes](NetChannel* channel, int event) {
            if (event != ChannelEventProgress || reached.isOpen())
                return;
            double done = 0.0, total = 0.0;
            channel->GetProgress(done, total);
            if (done >= bytes)
                holdUntilFaulted();
        };
    }
    void armAtNotification(RecordingListener& listener, int count)
    {
        listener.onNotify = [this, count](NetChannel*, int event) {
            if (event == ChannelEventProgress && !reached.isOpen() && ++seen >= count)
                holdUntilFaulted();
        };
    }
    bool waitUntilReached() { return reached.wait(); }
    void release() { faulted.open(); }

private:
    void holdUntilFaulted()
    {
        reached.open();
        faulted.wait();
    }
    Latch reached;
    Latch faulted;
    int seen = 0;
};

class ShareFaultTest : public ShareTest {
protected:
    void TearDown() override
    {
        // Whatever the test did, the next one finds the server running.
        restoreServer();
        ShareTest::TearDown();
    }

    static void restoreServer()
    {
        const ShareSite& site = ShareSite::get();
        if (!site.whyUnavailable().empty())
            return;
        site.controlServer("cont");
        EXPECT_TRUE(site.controlServer("start")) << "the server did not come back";
    }

    // Waits, bounded, for the request's end. When the bound passes the server is restored
    // so that the request ends before its listener and streams go: the test fails, it does
    // not crash or hang.
    static bool endedWithin(RecordingListener& listener, seconds bound)
    {
        if (listener.waitForFinal(1, bound))
            return true;
        restoreServer();
        listener.waitForFinal(1, bound);
        return false;
    }

    static void fault(const char* action) { ASSERT_TRUE(ShareSite::get().controlServer(action)) << action; }

    // After the server is back the same channel answers again, and what it did not create
    // is as it was.
    void expectWorkingAgainWith(const std::string& keptName, const std::string& keptContent)
    {
        restoreServer();
        std::ostringstream out;
        const OstrelException none = OstrelException(UNKNOWN_ERROR);
        try {
            channel->GetData(Kelm::URI(keptName), out);
        } catch (const OstrelException& error) {
            ADD_FAILURE() << "the channel did not work again after the server returned: "
                          << errorCategoryName(error.category) << ": " << error.message << " / "
                          << error.systemMessage;
        }
        EXPECT_TRUE(out.str() == keptContent) << "the file next to the transfer changed";
        EXPECT_TRUE(folder->readServed(keptName) == keptContent);
    }
};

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

    ASSERT_TRUE(endedWithin(listener, kKilledBound)) << "no end within " << kKilledBound.count() << " s";
    const auto took = duration_cast<milliseconds>(steady_clock::now() - killedAt);
    const OstrelException error = caughtError([&] { channel->ThrowLastError(); });
    // The mount reports a lost server as an I/O error.
    EXPECT_EQ(error.category, IO_ERROR) << error.message << " / " << error.systemMessage << " (code "
                                        << error.protocolErrorCode << ")";
    EXPECT_FALSE(error.systemMessage.empty());
    RecordProperty("endedAfterMilliseconds", static_cast<int>(took.count()));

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
    std::set<std::string> expected;
    for (int i = 0; i < count; ++i) {
        const std::string name = "entry-" + std::to_string(i) + ".txt";
        folder->writeServed(name, name);
        expected.insert(name);
    }
    folder->writeServed("keep.txt", "kept");
    expected.insert("keep.txt");

    RecordingListener listener;
    FaultPoint point;
    point.armAtNotification(listener, 100);
    DirListing entries;
    channel->GetDirListing(Kelm::URI("."), entries, 1, &listener, true);
    ASSERT_TRUE(point.waitUntilReached());
    fault("kill");
    point.release();

    ASSERT_TRUE(endedWithin(listener, kKilledBound)) << "no end within " << kKilledBound.count() << " s";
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

TEST_F(ShareFaultTest, AStalledServerEndsWaitingAndAbortedCallsWithinTheBound)
{
    const std::string content = seededBytes(kTransferSize, 13);
    folder->writeServed("keep.txt", "kept");
    folder->writeServed("source.bin", content);
    // Connected while the server still answers: connecting checks the folder.
    std::unique_ptr<NetChannel> stalled(createNetChannel());
    stalled->OpenConnection(folder->uri());

    // A waiting caller on a stalled server gets an error, not a hang.
    {
        RecordingListener listener;
        FaultPoint point;
        point.armAtBytes(listener, kFaultAtBytes);
        std::ostringstream out;
        auto waiting = std::async(std::launch::async, [&] {
            return caughtError([&] { channel->GetData(Kelm::URI("source.bin"), out, &listener, false); });
        });
        ASSERT_TRUE(point.waitUntilReached());
        fault("stop");
        const auto stoppedAt = steady_clock::now();
        point.release();
        if (waiting.wait_for(kStalledBound) != std::future_status::ready) {
            restoreServer(); // lets the call end, so that the test can fail instead of hang
            waiting.wait();
            FAIL() << "a waiting GetData was held more than " << kStalledBound.count() << " s by a stalled server";
        }
        const OstrelException error = waiting.get();
        RecordProperty("stalledReadEndedAfterMilliseconds",
                       static_cast<int>(duration_cast<milliseconds>(steady_clock::now() - stoppedAt).count()));
        EXPECT_EQ(error.category, IO_ERROR) << error.message << " / " << error.systemMessage;
    }

    // An asynchronous request on the still stalled server: Abort and delete return at once,
    // the final notification still comes within the bound.
    {
        RecordingListener listener;
        std::ostringstream out;
        stalled->GetData(Kelm::URI("source.bin"), out, &listener, true);

        auto aborting = std::async(std::launch::async, [&] { stalled->Abort(); });
        EXPECT_EQ(aborting.wait_for(kDirectBound), std::future_status::ready) << "Abort waited for the server";
        auto deleting = std::async(std::launch::async, [&] { stalled.reset(); });
        EXPECT_EQ(deleting.wait_for(kDirectBound), std::future_status::ready) << "delete waited for the server";
        const bool ended = endedWithin(listener, kStalledBound);
        aborting.wait();
        deleting.wait();
        EXPECT_TRUE(ended) << "no final notification within " << kStalledBound.count() << " s of a stalled server";
    }

    expectWorkingAgainWith("keep.txt", "kept");
    EXPECT_TRUE(folder->readServed("source.bin") == content);
}

} // namespace
} // namespace OstrelTest

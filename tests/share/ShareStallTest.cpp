// A stalled server (stopped, and for a listing also killed while stopped). In a program of
// its own: under Wine, a process whose reads once waited on a stalled server was seen to
// wait, later, for a killed server's writes until the server returned, which the Linux build
// never does; kept apart, each case shows its own behaviour.

#include "ShareFaultFixture.h"

#include <future>
#include <sstream>
#include <string>

namespace OstrelTest {
namespace {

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

struct StallCase {
    const char* name;
    // How long the server stays stalled, and what ends the stall.
    int seconds;
    bool killed;
};

// Stalled alone, the server comes back only after the bound has passed; killed, it dies
// while the listing waits on the mount, or after the mount's timeout has run out.
const StallCase kStallCases[] = {
    {"Stalled", static_cast<int>(kStalledBound.count()) + 10, false},
    {"KilledOneSecondIntoTheStall", 1, true},
    {"KilledFiveSecondsIntoTheStall", 5, true},
};

class StalledListingTest : public ShareFaultTest, public ::testing::WithParamInterface<StallCase> {};

// A detailed listing of a big folder whose server stalls in the middle (and in two cases
// dies later) ends within the bound of any stalled request, however many entries are
// left, and what it gives is true: an entry the mount cannot answer for ends the listing
// with an error, never listed with values the server did not give.
//
// The script resumes or kills the server by itself: under Wine every directory query of
// the process waits while another one is under way, so the test's own calls (starting the
// script, waiting for its answer) would wait as long as the stalled listing does.
TEST_P(StalledListingTest, ADetailedListingOfABigFolderEndsWithinTheBoundAndGivesOnlyTrueEntries)
{
    const int count = 5000;
    const ServedFiles files = fillWithDatedFiles(*folder, count);
    const StallCase& c = GetParam();
    const std::string stall = "stall " + std::to_string(c.seconds) + (c.killed ? " kill" : " cont");

    RecordingListener listener;
    FaultPoint point;
    point.armAtNotification(listener, 100);
    DirListing entries;
    channel->GetDirListing(Kelm::URI("."), entries, 1, &listener, true);
    ASSERT_TRUE(point.waitUntilReached()) << "the listing never reached its 100th entry";
    fault(stall.c_str());
    const auto stalledAt = steady_clock::now();
    point.release();

    const bool ended = listener.waitForFinal(1, kStalledBound);
    if (!ended && onWindows() && !c.killed) {
        // Wine reads each entry's status and, on the stalled mount, waits out the mount's
        // timeout for one entry after another, leaving out each that fails: its listing
        // ends only when the server returns. A Windows share client takes the entries from
        // the server's answer to the listing, which fails once, after its timeout.
        std::cout << "note: under Wine the stalled listing did not end within " << kStalledBound.count()
                  << " s; it ends when the server returns\n";
    } else {
        EXPECT_TRUE(ended) << "the listing did not end within " << kStalledBound.count() << " s of the stall";
    }
    ASSERT_TRUE(endedWithin(listener, kStalledBound)) << "the listing did not end after the server returned";
    const auto took = duration_cast<milliseconds>(steady_clock::now() - stalledAt);
    RecordProperty("listingEndedAfterMilliseconds", static_cast<int>(took.count()));

    EXPECT_EQ(untrueEntries(entries, files), "");
    std::string outcome = "no error";
    try {
        channel->ThrowLastError();
        if (onWindows()) {
            // Wine ends a listing whose entries it cannot read as if the folder ended there
            // (as for a killed server): what holds is that every entry is true.
            if (entries.size() < files.size())
                std::cout << "note: under Wine the listing cut short ended without an error\n";
        } else {
            EXPECT_EQ(entries.size(), files.size()) << "a listing cut short by the stall ended without an error";
        }
    } catch (const OstrelException& error) {
        EXPECT_EQ(error.category, IO_ERROR) << error.message << " / " << error.systemMessage;
        outcome = std::string(errorCategoryName(error.category)) + " (code " + std::to_string(error.protocolErrorCode)
                + ")";
    }
    std::cout << "the listing ended after " << took.count() << " ms with " << entries.size() << " of " << files.size()
              << " entries and " << outcome << "\n";
    expectWorkingAgainWith("keep.txt", "kept");
}

INSTANTIATE_TEST_SUITE_P(Faults, StalledListingTest, ::testing::ValuesIn(kStallCases),
                         [](const ::testing::TestParamInfo<StallCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace OstrelTest

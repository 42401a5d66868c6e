// A stalled server (stopped, not killed). In a program of its own: under Wine, a process
// whose reads once waited on a stalled server was seen to wait, later, for a killed server's
// writes until the server returned, which the Linux build never does; kept apart, each case
// shows its own behaviour.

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

} // namespace
} // namespace OstrelTest

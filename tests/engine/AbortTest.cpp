// How an abort reaches a request and how the request then ends.

#include "EngineFixture.h"

using namespace KelmOstrel;
using namespace OstrelTest;

namespace {

class AbortTest : public EngineFixture {
protected:
    AbortTest() { connect(); }
};

TEST_F(AbortTest, AbortWithNothingCurrentChangesNothing)
{
    channel->Abort();
    EXPECT_FALSE(processor->IsAborted());
    EXPECT_NO_THROW(channel->ThrowLastError());
    EXPECT_NO_THROW(channel->MkDir(Kelm::URI("file:///site/a"), &listener, false));
    EXPECT_EQ(listener.eventKinds(), events({ChannelEventStarted, ChannelEventSucceeded}));
}

TEST_F(AbortTest, AbortRightAfterTheHandOverWaitsForTheStartThenEndsTheRequestAborted)
{
    Latch release;
    processor->script = [&](ScriptedProcessor&, const std::string&) { holdUntil(release); };
    channel->MkDir(Kelm::URI("file:///site/a"), &listener, true);
    channel->Abort();
    // An abort is recorded only once the request has started; a worker that sees it before
    // the request runs may end the request at once, so Failed may already have followed.
    const std::vector<int> seen = listener.eventKinds();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), ChannelEventStarted);
    EXPECT_TRUE(processor->IsAborted());
    release.open();
    ASSERT_TRUE(listener.waitForFinal());
    EXPECT_EQ(listener.eventKinds(), events({ChannelEventStarted, ChannelEventFailed}));
    EXPECT_EQ(caughtError([&] { channel->ThrowLastError(); }).category, ABORTED);
}

TEST_F(AbortTest, AbortFromTheStartedNotificationStopsTheRequestBeforeItRuns)
{
    listener.onNotify = [](NetChannel* c, int event) {
        if (event == ChannelEventStarted)
            c->Abort();
    };
    const int executionsBefore = processor->executions;
    OstrelException error = caughtError([&] { channel->MkDir(Kelm::URI("file:///site/a"), &listener, false); });
    EXPECT_EQ(error.category, ABORTED);
    EXPECT_EQ(processor->executions, executionsBefore);
    EXPECT_EQ(listener.eventKinds(), events({ChannelEventStarted, ChannelEventFailed}));
}

TEST_F(AbortTest, ProgressAfterAnAbortIsStoredThenThrowsAborted)
{
    Latch reported, aborted;
    processor->script = [&](ScriptedProcessor& p, const std::string&) {
        p.ReportProgress(1.0, 10.0);
        reported.open();
        holdUntil(aborted);
        p.ReportProgress(2.0, 10.0);
    };
    std::ostringstream destination;
    channel->GetData(Kelm::URI("file:///site/a"), destination, &listener, true);
    ASSERT_TRUE(reported.wait());
    channel->Abort();
    aborted.open();
    ASSERT_TRUE(listener.waitForFinal());

    EXPECT_EQ(listener.eventKinds(), events({ChannelEventStarted, ChannelEventProgress, ChannelEventFailed}));
    double done = 0, total = 0;
    channel->GetProgress(done, total);
    EXPECT_EQ(done, 2.0);
    EXPECT_EQ(total, 10.0);
    EXPECT_EQ(destination.str(), ""); // the operation stopped at its report
    OstrelException error = caughtError([&] { channel->ThrowLastError(); });
    EXPECT_EQ(error.category, ABORTED);
    EXPECT_NE(error.sourceFile, nullptr);

    // Still aborted until the next request is handed over.
    EXPECT_TRUE(processor->IsAborted());
    processor->script = nullptr;
    channel->MkDir(Kelm::URI("file:///site/a"), nullptr, false);
    EXPECT_FALSE(processor->IsAborted());
}

TEST_F(AbortTest, AbortedOpenConnectionThatCompletesReportsAbortedAndStaysConnected)
{
    channel->CloseConnection(nullptr, false);
    Latch running, release;
    processor->script = [&](ScriptedProcessor&, const std::string&) {
        running.open();
        holdUntil(release);
    };
    channel->OpenConnection(Kelm::URI("file:///other/"), &listener, true);
    ASSERT_TRUE(running.wait());
    channel->Abort();
    release.open();
    ASSERT_TRUE(listener.waitForFinal());
    EXPECT_EQ(caughtError([&] { channel->ThrowLastError(); }).category, ABORTED);

    processor->script = nullptr;
    EXPECT_EQ(caughtError([&] { channel->OpenConnection(Kelm::URI("file:///other/"), nullptr, false); }).category,
              ALREADY_CONNECTED);
    EXPECT_NO_THROW(channel->ChDir(Kelm::URI("file:///other/a/"), nullptr, false));
}

} // namespace

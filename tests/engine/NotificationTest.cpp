// What a request's listener hears, in which order, and what it may do from there.

#include "EngineFixture.h"

#include <utility>

using namespace KelmOstrel;
using namespace OstrelTest;

namespace {

class NotificationTest : public EngineFixture {
protected:
    NotificationTest() { connect(); }
};

TEST_F(NotificationTest, NewChannelIsIdleWithUnknownProgressAndNoError)
{
    std::string operation, first, second, status = "unset";
    channel->GetCurrentOperation(operation, first, second);
    EXPECT_EQ(operation, "No Operation");
    EXPECT_EQ(first, "n/a");
    EXPECT_EQ(second, "n/a");
    double done = 1.0, total = 1.0;
    channel->GetProgress(done, total);
    EXPECT_EQ(done, 0.0);
    EXPECT_EQ(total, -1.0);
    channel->GetStatusMessage(status);
    EXPECT_EQ(status, "");
    EXPECT_NO_THROW(channel->ThrowLastError());
}

TEST_F(NotificationTest, StartedThenEachProgressThenSucceeded)
{
    processor->script = [](ScriptedProcessor& p, const std::string&) {
        p.ReportProgress(1.0, 4.0);
        p.ReportProgress(2.0, 4.0);
    };
    std::ostringstream destination;
    channel->GetData(Kelm::URI("file:///site/a"), destination, &listener, false);
    EXPECT_EQ(listener.eventKinds(),
              events({ChannelEventStarted, ChannelEventProgress, ChannelEventProgress, ChannelEventSucceeded}));
    EXPECT_EQ(listener.progress(), (std::vector<std::pair<double, double>>{{1.0, 4.0}, {2.0, 4.0}}));
    double done = 0, total = 0;
    channel->GetProgress(done, total);
    EXPECT_EQ(done, 2.0);
    EXPECT_EQ(total, 4.0);
}

TEST_F(NotificationTest, ProgressStartsOverAtEachRequest)
{
    processor->script = [](ScriptedProcessor& p, const std::string&) { p.ReportProgress(5.0, 10.0); };
    channel->MkDir(Kelm::URI("file:///site/a"), nullptr, false);
    processor->script = nullptr;
    std::pair<double, double> atStart;
    listener.onNotify = [&](NetChannel* c, int event) {
        if (event == ChannelEventStarted)
            c->GetProgress(atStart.first, atStart.second);
    };
    channel->MkDir(Kelm::URI("file:///site/b"), &listener, false);
    EXPECT_EQ(atStart, std::make_pair(0.0, -1.0));
}

TEST_F(NotificationTest, FailedRequestIsStartedThenFailedAndItsErrorStaysStored)
{
    processor->script = [](ScriptedProcessor&, const std::string&) { throw OstrelException(NOT_FOUND); };
    channel->RemoveFile(Kelm::URI("file:///site/a"), &listener, true);
    ASSERT_TRUE(listener.waitForFinal());
    EXPECT_EQ(listener.eventKinds(), events({ChannelEventStarted, ChannelEventFailed}));
    // Thrown again on every call, until the next request starts.
    EXPECT_EQ(caughtError([&] { channel->ThrowLastError(); }).category, NOT_FOUND);
    EXPECT_EQ(caughtError([&] { channel->ThrowLastError(); }).category, NOT_FOUND);
    processor->script = nullptr;
    channel->RemoveFile(Kelm::URI("file:///site/a"), nullptr, false);
    EXPECT_NO_THROW(channel->ThrowLastError());
}

TEST_F(NotificationTest, WaitingCallReturnsAfterTheFinalNotification)
{
    bool finalSeen = false;
    listener.onNotify = [&](NetChannel*, int event) {
        if (event == ChannelEventSucceeded)
            finalSeen = true;
    };
    channel->MkDir(Kelm::URI("file:///site/a"), &listener, false);
    EXPECT_TRUE(finalSeen);
}

TEST_F(NotificationTest, FinalNotificationShowsIdleForAsynchronousAndTheRequestForWaiting)
{
    std::string operation, first, second;
    listener.onNotify = [&](NetChannel* c, int event) {
        if (event == ChannelEventSucceeded)
            c->GetCurrentOperation(operation, first, second);
    };
    channel->MkDir(Kelm::URI("file:///site/a"), &listener, true);
    ASSERT_TRUE(listener.waitForFinal());
    EXPECT_EQ(operation, "No Operation");
    EXPECT_EQ(first, "n/a");
    EXPECT_EQ(second, "n/a");

    channel->MkDir(Kelm::URI("file:///site/b"), &listener, false);
    EXPECT_EQ(operation, "MkDir");
    EXPECT_EQ(first, Kelm::URI("file:///site/b").ToString(false));
    EXPECT_EQ(second, "");
}

TEST_F(NotificationTest, AsynchronousSubmissionFromTheFinalNotificationRunsNext)
{
    RecordingListener next;
    PropertyList properties;
    listener.onNotify = [&](NetChannel* c, int event) {
        if (event == ChannelEventSucceeded)
            c->GetProperties(properties, &next, true);
    };
    channel->MkDir(Kelm::URI("file:///site/a"), &listener, true);
    ASSERT_TRUE(next.waitForFinal());
    EXPECT_EQ(next.eventKinds(), events({ChannelEventStarted, ChannelEventSucceeded}));
    EXPECT_EQ(processor->executions, 3); // the connection, MkDir, GetProperties
    ASSERT_EQ(properties.size(), 1u);
}

TEST_F(NotificationTest, SubmissionsFromOtherNotificationsAreRefused)
{
    std::vector<std::pair<int, int>> refusals; // (event, category)
    PropertyList properties;
    listener.onNotify = [&](NetChannel* c, int event) {
        try {
            // Waiting from the worker could never end; an asynchronous one meets the current request.
            c->GetProperties(properties, nullptr, event != ChannelEventSucceeded);
        } catch (const OstrelException& error) {
            refusals.emplace_back(event, error.category);
        }
    };
    processor->script = [](ScriptedProcessor& p, const std::string&) { p.ReportProgress(1.0, 2.0); };
    channel->MkDir(Kelm::URI("file:///site/a"), &listener, true);
    ASSERT_TRUE(listener.waitForFinal());
    EXPECT_EQ(refusals, (std::vector<std::pair<int, int>>{
                            {ChannelEventStarted, BUSY}, {ChannelEventProgress, BUSY}, {ChannelEventSucceeded, INVALID_ARGUMENT}}));
    EXPECT_EQ(processor->executions, 2);
}

TEST_F(NotificationTest, CallsFromTheWorkerOutsideANotificationAreBusy)
{
    std::vector<std::pair<std::string, int>> outcomes;
    PropertyList properties;
    processor->script = [&](ScriptedProcessor&, const std::string&) {
        const std::pair<const char*, std::function<void()>> calls[] = {
            {"GetProgress", [&] { double d, t; channel->GetProgress(d, t); }},
            {"GetCurrentOperation", [&] { std::string o, f, s; channel->GetCurrentOperation(o, f, s); }},
            {"GetStatusMessage", [&] { std::string m; channel->GetStatusMessage(m); }},
            {"Abort", [&] { channel->Abort(); }},
            {"GetProperties", [&] { channel->GetProperties(properties, nullptr, true); }},
        };
        for (const auto& call : calls) {
            try {
                call.second();
                outcomes.emplace_back(call.first, -1);
            } catch (const OstrelException& error) {
                outcomes.emplace_back(call.first, error.category);
            }
        }
    };
    channel->MkDir(Kelm::URI("file:///site/a"), nullptr, false);
    EXPECT_EQ(outcomes, (std::vector<std::pair<std::string, int>>{{"GetProgress", BUSY},
                                                                  {"GetCurrentOperation", BUSY},
                                                                  {"GetStatusMessage", BUSY},
                                                                  {"Abort", BUSY},
                                                                  {"GetProperties", BUSY}}));
}

TEST_F(NotificationTest, ThrowingListenerChangesNothing)
{
    int notifications = 0;
    const std::function<void(NetChannel*, int)> throwers[] = {
        [&](NetChannel*, int) { ++notifications; throw OstrelException(IO_ERROR); },
        [&](NetChannel*, int) { ++notifications; throw 42; },
    };
    for (const auto& thrower : throwers) {
        notifications = 0;
        RecordingListener throwing;
        throwing.onNotify = thrower;
        processor->script = [](ScriptedProcessor& p, const std::string&) { p.ReportProgress(1.0, 1.0); };
        std::uint64_t size = 0;
        EXPECT_NO_THROW(channel->GetFileSize(Kelm::URI("file:///site/a"), size, &throwing, false));
        EXPECT_EQ(notifications, 3); // started, progress, succeeded
        EXPECT_EQ(size, 4242u);
        EXPECT_NO_THROW(channel->ThrowLastError());
        processor->script = nullptr;
        EXPECT_NO_THROW(channel->MkDir(Kelm::URI("file:///site/b"), nullptr, false));
    }
}

} // namespace

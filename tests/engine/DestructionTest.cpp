// Deleting a channel returns at once; its worker finishes what is current, then ends.

#include "EngineFixture.h"

#include <string>
#include <thread>
#include <vector>

using namespace KelmOstrel;
using namespace OstrelTest;

namespace {

class DestructionTest : public EngineFixture {
protected:
    DestructionTest() { connect(); }
};

TEST_F(DestructionTest, IdleChannelEndsItsWorker)
{
    destroyChannel();
    EXPECT_TRUE(processorDestroyed.wait());
}

TEST_F(DestructionTest, RunningRequestGetsOneFinalNotificationAbortedAfterDeleteReturned)
{
    Latch running, release;
    processor->script = [&](ScriptedProcessor&, const std::string&) {
        running.open();
        holdUntil(release);
    };
    channel->MkDir(Kelm::URI("file:///site/a"), &listener, true);
    ASSERT_TRUE(running.wait());
    // Returns while the request is still held inside its operation.
    destroyChannel();
    EXPECT_FALSE(processorDestroyed.isOpen());
    release.open();
    ASSERT_TRUE(processorDestroyed.wait());
    EXPECT_EQ(listener.eventKinds(), events({ChannelEventStarted, ChannelEventFailed}));
}

TEST_F(DestructionTest, WaitingCallerOfARunningRequestIsReleasedWithAborted)
{
    Latch running, release;
    processor->script = [&](ScriptedProcessor&, const std::string&) {
        running.open();
        holdUntil(release);
    };
    int category = -1;
    std::thread caller([&] {
        try {
            channel->MkDir(Kelm::URI("file:///site/a"), nullptr, false);
        } catch (const OstrelException& error) {
            category = error.category;
        }
    });
    if (!running.wait()) {
        release.open();
        caller.join();
        FAIL() << "the request never ran";
    }
    ScriptedChannel* doomed = channel;
    channel = nullptr;
    delete doomed;
    release.open();
    caller.join();
    EXPECT_EQ(category, ABORTED);
    EXPECT_TRUE(processorDestroyed.wait());
}

// A request handed over while the channel is being destroyed (here from the final
// notification of the aborted one) is never run, yet starts and ends once, as aborted.
TEST_F(DestructionTest, RequestHandedOverDuringDestructionStartsAndEndsAbortedWithoutRunning)
{
    Latch running, release;
    processor->script = [&](ScriptedProcessor&, const std::string& operation) {
        if (operation != "MkDir")
            return;
        running.open();
        holdUntil(release);
    };
    RecordingListener late;
    int lateStoredCategory = -1;
    PropertyList properties;
    ScriptedProcessor* engine = processor;
    late.onNotify = [&](NetChannel*, int) {
        try {
            engine->ThrowLastError();
        } catch (const OstrelException& error) {
            lateStoredCategory = error.category;
        }
    };
    listener.onNotify = [&](NetChannel*, int event) {
        if (event != ChannelEventFailed)
            return;
        // The channel object is gone by now; the processor is still there.
        engine->SubmitRequest(std::unique_ptr<Request<LANNetChannel>>(
                                  new ScriptedChannel::GetPropertiesRequest(&late, true, properties)),
                              true);
    };
    channel->MkDir(Kelm::URI("file:///site/a"), &listener, true);
    ASSERT_TRUE(running.wait());
    destroyChannel();
    release.open();
    ASSERT_TRUE(processorDestroyed.wait());
    EXPECT_EQ(late.eventKinds(), events({ChannelEventStarted, ChannelEventFailed}));
    EXPECT_EQ(lateStoredCategory, ABORTED);
    EXPECT_TRUE(properties.empty()) << "GetProperties ran";
}

// The host hands the next request over from a final notification and deletes the channel
// right there: the next one is heard of as every request is, and never runs.
TEST_F(DestructionTest, RequestHandedOverBeforeADeleteInTheSameNotificationStartsAndEndsAborted)
{
    RecordingListener next;
    std::vector<int> storedCategories;
    std::vector<std::string> ran;
    ScriptedProcessor* engine = processor;
    processor->script = [&](ScriptedProcessor&, const std::string& operation) { ran.push_back(operation); };
    next.onNotify = [&](NetChannel*, int event) {
        if (event != ChannelEventFailed)
            return;
        try {
            engine->ThrowLastError();
        } catch (const OstrelException& error) {
            storedCategories.push_back(error.category);
        }
    };
    int refusal = -1;
    ScriptedChannel* doomed = channel;
    channel = nullptr;
    listener.onNotify = [&](NetChannel*, int event) {
        if (event != ChannelEventSucceeded)
            return;
        try {
            doomed->MkDir(Kelm::URI("file:///site/next"), &next, true);
        } catch (const OstrelException& error) {
            refusal = error.category;
        }
        delete doomed;
    };
    doomed->MkDir(Kelm::URI("file:///site/first"), &listener, true);
    ASSERT_TRUE(processorDestroyed.wait());
    EXPECT_EQ(refusal, -1);
    EXPECT_EQ(next.eventKinds(), events({ChannelEventStarted, ChannelEventFailed}));
    EXPECT_EQ(storedCategories, std::vector<int>{ABORTED});
    EXPECT_EQ(ran, std::vector<std::string>{"MkDir"}) << "the next request ran";
}

TEST_F(DestructionTest, DestroyingTheChannelFromItsListenerDoesNotHang)
{
    ScriptedChannel* doomed = channel;
    channel = nullptr;
    listener.onNotify = [&](NetChannel*, int event) {
        if (event == ChannelEventStarted)
            delete doomed;
    };
    doomed->MkDir(Kelm::URI("file:///site/a"), &listener, true);
    ASSERT_TRUE(processorDestroyed.wait());
    EXPECT_EQ(listener.eventKinds(), events({ChannelEventStarted, ChannelEventFailed}));
}

} // namespace

// Deleting a channel of the built module while its worker notifies the host: a notification
// that is already running may still call the channel, and a request handed over just before
// the delete is heard of like any other. Under the thread sanitizer a notification's call that
// meets the channel's teardown shows as a data race.

#include "BlockingOutput.h"
#include "DirectCalls.h"
#include "ModuleLoader.h"
#include "support/Latch.h"
#include "support/RecordingListener.h"
#include "support/TempFolder.h"

#include <OstrelLAN/NetChannel.h>

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

using KelmOstrel::ChannelEventFailed;
using KelmOstrel::ChannelEventStarted;
using KelmOstrel::ChannelEventSucceeded;
using KelmOstrel::NetChannel;
using KelmOstrel::OstrelException;
using KelmOstrel::PropertyList;
using OstrelTest::DirectCall;
using OstrelTest::Latch;
using OstrelTest::RecordingListener;
using OstrelTest::TempFolder;

namespace {

class ChannelDeletion : public ::testing::Test {
protected:
    ChannelDeletion() : channel(OstrelTest::loadedCreateNetChannel()()) { folder.writeFile("file.txt", "content"); }
    ~ChannelDeletion() override { delete channel; }

    // The channel, for a test that deletes it.
    NetChannel* handedOver()
    {
        NetChannel* doomed = channel;
        channel = nullptr;
        return doomed;
    }

    TempFolder folder;
    NetChannel* channel;
};

// The notification that is running when the host deletes the channel: the start of a request
// that the delete then aborts, or the end of one that the delete finds finished.
enum class RunningNotification { StartOfARunningRequest, EndOfAFinishedRequest };

class DeletedWhileANotificationCallsIt
    : public ChannelDeletion,
      public ::testing::WithParamInterface<std::tuple<DirectCall, RunningNotification>> {
};

TEST_P(DeletedWhileANotificationCallsIt, AnswersTheCallBeforeTheChannelGoes)
{
    const DirectCall& direct = std::get<0>(GetParam());
    const bool atTheStart = std::get<1>(GetParam()) == RunningNotification::StartOfARunningRequest;
    const int inside = atTheStart ? ChannelEventStarted : ChannelEventSucceeded;
    RecordingListener listener;
    Latch notifying, deleting;
    bool deleteSeen = false;
    std::string refusal;
    listener.onNotify = [&](NetChannel* notified, int event) {
        if (event != inside)
            return;
        notifying.open();
        // The host's thread is in delete, or about to be: this notification began before it.
        deleteSeen = deleting.wait();
        try {
            direct.call(*notified);
        } catch (const OstrelException& error) {
            refusal = KelmOstrel::errorCategoryName(error.category);
        }
    };
    OstrelTest::BlockingOutput destination;
    PropertyList properties;
    if (atTheStart) {
        channel->OpenConnection(folder.uri());
        channel->GetData(Kelm::URI("file.txt"), destination, &listener, true);
    } else {
        channel->GetProperties(properties, &listener, true);
    }
    ASSERT_TRUE(notifying.wait());
    deleting.open();
    delete handedOver();
    destination.release.open();

    ASSERT_TRUE(listener.waitForFinal());
    EXPECT_TRUE(deleteSeen);
    EXPECT_EQ(refusal, "") << direct.name << " was refused";
    const std::vector<int> heard = listener.eventKinds();
    EXPECT_EQ(heard.front(), ChannelEventStarted);
    // The delete aborts a running request; a finished one keeps its outcome.
    EXPECT_EQ(heard.back(), atTheStart ? ChannelEventFailed : ChannelEventSucceeded);
}

INSTANTIATE_TEST_SUITE_P(Table, DeletedWhileANotificationCallsIt,
                         ::testing::Combine(::testing::ValuesIn(OstrelTest::kDirectCalls),
                                            ::testing::Values(RunningNotification::StartOfARunningRequest,
                                                              RunningNotification::EndOfAFinishedRequest)),
                         [](const ::testing::TestParamInfo<DeletedWhileANotificationCallsIt::ParamType>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == RunningNotification::StartOfARunningRequest
                                         ? "FromAStart"
                                         : "FromAnEnd");
                         });

// The host hands the next request over from a final notification and deletes the channel
// there: that request never runs, yet its listener hears it start and end, as of any other.
TEST_F(ChannelDeletion, RequestHandedOverRightBeforeADeleteInsideNotifyIsStartedAndFails)
{
    RecordingListener first, next;
    PropertyList firstProperties;
    PropertyList nextProperties{{"left", "over"}};
    std::string refusal;
    first.onNotify = [&](NetChannel* notified, int event) {
        if (event != ChannelEventSucceeded)
            return;
        try {
            notified->GetProperties(nextProperties, &next, true);
        } catch (const OstrelException& error) {
            refusal = KelmOstrel::errorCategoryName(error.category);
        }
        delete notified;
    };
    handedOver()->GetProperties(firstProperties, &first, true);

    ASSERT_TRUE(first.waitForFinal());
    ASSERT_EQ(refusal, "");
    ASSERT_TRUE(next.waitForFinal());
    EXPECT_EQ(next.eventKinds(), (std::vector<int>{ChannelEventStarted, ChannelEventFailed}));
    EXPECT_EQ(nextProperties.size(), 1u) << "the request ran";
}

} // namespace

// Deleting a channel of the built module while its worker notifies the host: a request
// handed over just before the delete is heard of like any other.

#include "ModuleLoader.h"
#include "support/RecordingListener.h"
#include "support/TempFolder.h"

#include <OstrelLAN/NetChannel.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using KelmOstrel::ChannelEventFailed;
using KelmOstrel::ChannelEventStarted;
using KelmOstrel::ChannelEventSucceeded;
using KelmOstrel::NetChannel;
using KelmOstrel::OstrelException;
using KelmOstrel::PropertyList;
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

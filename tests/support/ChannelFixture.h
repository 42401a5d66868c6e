#ifndef OSTREL_TESTS_SUPPORT_CHANNELFIXTURE_H
#define OSTREL_TESTS_SUPPORT_CHANNELFIXTURE_H

// Header only: the suites that use it link the module, the support library does not.

#include <OstrelLAN/NetChannel.h>
#include "support/CaughtError.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace OstrelTest {

// A channel of the built module, connected to a fresh temporary folder.
class ConnectedChannelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        channel.reset(createNetChannel());
        ASSERT_NE(channel, nullptr);
        channel->OpenConnection(folder.uri());
    }

    // The text of a relative name completed against the working directory, as the
    // channel's errors carry it.
    std::string completed(const std::string& relative) const { return folder.uri().ToString(false) + relative; }

    TempFolder folder;
    std::unique_ptr<KelmOstrel::NetChannel> channel;
};

} // namespace OstrelTest

#endif

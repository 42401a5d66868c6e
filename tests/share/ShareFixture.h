#ifndef OSTREL_TESTS_SHARE_SHAREFIXTURE_H
#define OSTREL_TESTS_SHARE_SHAREFIXTURE_H

// Header only: the share suites link the module, the support library does not.

#include "ShareSite.h"
#include "support/RunningUnderWine.h"

#include <OstrelLAN/NetChannel.h>

#include <gtest/gtest.h>

#include <memory>

namespace OstrelTest {

// A channel of the built module connected to a fresh folder on the share. Without a share
// the test skips and says why, unless the run promised one (then it fails).
class ShareTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const ShareSite& site = ShareSite::get();
        if (!site.whyUnavailable().empty()) {
            if (site.required())
                FAIL() << site.whyUnavailable();
            GTEST_SKIP() << site.whyUnavailable();
        }
        folder = std::make_unique<ShareFolder>();
        channel.reset(createNetChannel());
        ASSERT_NE(channel, nullptr);
        channel->OpenConnection(folder->uri());
    }

    void TearDown() override
    {
        channel.reset();
        folder.reset();
    }

    static bool onSmb() { return ShareSite::get().isSmb(); }
    static bool onWindows() { return windowsBuild(); }

    std::unique_ptr<ShareFolder> folder;
    std::unique_ptr<KelmOstrel::NetChannel> channel;
};

} // namespace OstrelTest

#endif

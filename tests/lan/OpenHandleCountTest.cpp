// The count that the listing and stress tests compare must see a file this process opens,
// or their "everything was closed" checks would pass on a count that never moves.

#include "support/OpenHandles.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

TEST(OpenHandleCountTest, CountsAFileWhileItIsOpenAndNotAfterItIsClosed)
{
    OstrelTest::TempFolder folder;
    folder.writeFile("held.txt", "content");
    const long before = OstrelTest::openHandleCount();
    if (before < 0)
        GTEST_SKIP() << "this system does not tell how many handles are open";
    {
        std::ifstream held(folder.path("held.txt"), std::ios::binary);
        ASSERT_TRUE(held.is_open());
        EXPECT_EQ(OstrelTest::openHandleCount(), before + 1);
    }
    EXPECT_EQ(OstrelTest::openHandleCount(), before);
}

} // namespace

// A failed transfer where /proc cannot be seen (a container or chroot without it): the
// destination is still deleted, found where it was opened, and nothing else is touched. The
// empty /proc is a tmpfs over it in a mount namespace of a child process.
// On Windows each case is skipped, saying why.

#include <gtest/gtest.h>

namespace OstrelTest {
namespace {

TEST(HiddenProcFaultTest, AFailedTransferStillDeletesOnlyItsDestination)
{
    GTEST_SKIP() << "/proc is the Linux layer's: Windows deletes through the handle itself";
}

} // namespace
} // namespace OstrelTest

// How the LAN processor resolves Windows paths: drives, shares, name spaces and backslashes.

#include "ResolveLocalPathCases.h"

#include <Kelm/URI.h>

#include <gtest/gtest.h>

#include <vector>

namespace OstrelTest {

std::vector<ResolutionCase> systemResolutionCases()
{
    return {
        // "\x" is a folder of whichever drive is current, so it moves with the process as "x" would.
        {"PathWithoutADriveIsRefused", "file:///x", nullptr, KelmOstrel::INVALID_PATH, "PATH_NOT_ABSOLUTE",
         kRelativePathRefused},
        {"RootWithoutADriveIsRefused", "file://localhost/", nullptr, KelmOstrel::INVALID_PATH, "PATH_NOT_ABSOLUTE",
         kRelativePathRefused},
        {"EncodedBackslashIsRefused", "..%5Ca.txt", nullptr, KelmOstrel::INVALID_PATH, "PATH_SEGMENT_NOT_A_NAME",
         kSegmentRefused},
        // Written as it is, too: the URI takes "sub\..\.." as one name, which no dot-segment
        // removal touches, and the system would climb two folders with it.
        {"BackslashIsRefused", "sub\\..\\..\\a.txt", nullptr, KelmOstrel::INVALID_PATH, "PATH_SEGMENT_NOT_A_NAME",
         kSegmentRefused},
        {"BackslashInAnAbsoluteUriIsRefused", "{folder}sub\\b.txt", nullptr, KelmOstrel::INVALID_PATH,
         "PATH_SEGMENT_NOT_A_NAME", kSegmentRefused},
        // "\\.\" and "\\?\" start the device and unparsed name spaces: a pipe or a disk, no share.
        {"DeviceNameSpaceAsHostIsRefused", "file://./C:/x", nullptr, KelmOstrel::INVALID_PATH, "PATH_IN_SYSTEM_NAME_SPACE",
         kNameSpaceRefused},
        {"DeviceNameSpaceInThePathIsRefused", "file:////./pipe/x", nullptr, KelmOstrel::INVALID_PATH,
         "PATH_IN_SYSTEM_NAME_SPACE", kNameSpaceRefused},
        {"UnparsedNameSpaceIsRefused", "file:////%3F/C:/x", nullptr, KelmOstrel::INVALID_PATH,
         "PATH_IN_SYSTEM_NAME_SPACE", kNameSpaceRefused},
        {"UnparsedNameSpaceAsHostIsRefused", "file://%3F/C:/x", nullptr, KelmOstrel::INVALID_PATH,
         "PATH_IN_SYSTEM_NAME_SPACE", kNameSpaceRefused},
    };
}

namespace {

// Only "." or "?" as the whole first name starts a name space.
TEST_F(ResolveLocalPathLimits, ServerWhoseNameStartsWithADotIsAShare)
{
    Kelm::URI location("file://.server/share/x");
    EXPECT_EQ(processor->resolveLocalPath(location).path, L"\\\\.server\\share\\x");
}

// \\server\share is a root, as a drive is: no reference climbs above it to the server,
// whether it names the share by a host or in its path.
TEST_F(ResolveLocalPathLimits, ReferencesNeverClimbAboveAShare)
{
    for (const char* reference : {"//server/share/../x", "//server/share/a/../../../x", "////server/share/../x"}) {
        SCOPED_TRACE(reference);
        Kelm::URI location(reference);
        EXPECT_EQ(processor->resolveLocalPath(location).path, L"\\\\server\\share\\x");
    }
}

} // namespace

} // namespace OstrelTest

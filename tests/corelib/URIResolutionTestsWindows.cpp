// How Windows paths resolve in file: URIs: a drive letter and a share are roots.

#include "URIResolution.h"

#include <gtest/gtest.h>

namespace OstrelTest {
namespace {

// In file: URIs a drive letter is the root; other schemes follow the plain rules.
INSTANTIATE_TEST_SUITE_P(DriveLetters, RfcReferenceResolution, testing::Values(
    Resolution{"file:///C:/a/", "../../x", "file:///C:/x"},
    Resolution{"file:///C:/a/b/", "../../../..", "file:///C:/"},
    Resolution{"file:///C:/a/b", "../..", "file:///C:/"},
    Resolution{"file:///C:/", "..", "file:///C:/"},
    Resolution{"file:///C:/a/", "/C:/../y", "file:///C:/y"},
    Resolution{"file:///a/b", "/C:/../x", "file:///C:/x"},
    Resolution{"file:///c|/a/", "../../x", "file:///c|/x"},
    Resolution{"FILE://localhost/D:/a/", "../../x", "FILE://localhost/D:/x"},
    Resolution{"file://server/C:/a/", "../../x", "file://server/C:/x"},
    Resolution{"file:///anything/", "file:///C:/a/../../x", "file:///C:/x"},
    Resolution{"file:///CD:/a/", "../../x", "file:///x"},
    Resolution{"file:///a/", "../../x", "file:///x"},
    Resolution{"http://h/C:/a/", "../../x", "http://h/x"}));

// A share is a root as a drive is: \\server\share, named by the host or in the path.
INSTANTIATE_TEST_SUITE_P(Shares, RfcReferenceResolution, testing::Values(
    Resolution{"file://server/share/", "../x", "file://server/share/x"},
    Resolution{"file://server/share/a/b/", "../../../../x", "file://server/share/x"},
    Resolution{"file://server/share/a/", "..", "file://server/share/"},
    Resolution{"file://server/share/a/", "x/../../../y", "file://server/share/y"},
    Resolution{"file://server/share/", "/share/../../x", "file://server/share/x"},
    Resolution{"file://server/share/", "/other/../x", "file://server/other/x"},
    Resolution{"file:///C:/a/", "//server/share/../x", "file://server/share/x"},
    Resolution{"file://%73erver/share/", "../x", "file://%73erver/share/x"},
    Resolution{"file:////server/share/", "../x", "file:////server/share/x"},
    Resolution{"file:////server/share/a/", "../../..", "file:////server/share/"},
    Resolution{"file://localhost//server/share/", "../x", "file://localhost//server/share/x"},
    Resolution{"file:///C:/a/", "////server/share/a/../../x", "file:////server/share/x"},
    // No share, or none by name: the plain rules.
    Resolution{"file://server/", "../x", "file://server/x"},
    Resolution{"file://server/share/", "/../x", "file://server/x"},
    Resolution{"file:////server/", "../x", "file:////x"},
    Resolution{"file:////server/../a/", "../x", "file:////x"},
    Resolution{"file://localhost/share/", "../x", "file://localhost/x"},
    Resolution{"file:///share/", "../x", "file:///x"},
    Resolution{"http://server/share/", "../x", "http://server/x"}));

} // namespace
} // namespace OstrelTest

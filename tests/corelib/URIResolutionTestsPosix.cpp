// How POSIX paths resolve in file: URIs: no drive letters, no shares.

#include "URIResolution.h"

#include <gtest/gtest.h>

namespace OstrelTest {
namespace {

// On POSIX "/C:" is an ordinary folder name: file: URIs follow RFC 3986 exactly.
INSTANTIATE_TEST_SUITE_P(DriveLetters, RfcReferenceResolution, testing::Values(
    Resolution{"file:///C:/a/", "../../x", "file:///x"},
    Resolution{"file:///C:/a/b/", "../../../..", "file:///"},
    Resolution{"file:///C:/a/b", "../..", "file:///"},
    Resolution{"file:///C:/", "..", "file:///"},
    Resolution{"file:///C:/a/", "/C:/../y", "file:///y"},
    Resolution{"file:///a/b", "/C:/../x", "file:///x"},
    Resolution{"file:///c|/a/", "../../x", "file:///x"},
    Resolution{"FILE://localhost/D:/a/", "../../x", "FILE://localhost/x"},
    Resolution{"file:///anything/", "file:///C:/a/../../x", "file:///x"},
    Resolution{"file:///a/", "../../x", "file:///x"},
    Resolution{"http://h/C:/a/", "../../x", "http://h/x"}));

// POSIX has no UNC paths: a host names no local path, and a leading "//" is "/".
INSTANTIATE_TEST_SUITE_P(Shares, RfcReferenceResolution, testing::Values(
    Resolution{"file://server/share/", "../x", "file://server/x"},
    Resolution{"file:///a/", "//server/share/../x", "file://server/x"},
    Resolution{"file:////server/share/", "../x", "file:////server/x"},
    Resolution{"file:////server/share/a/", "../../..", "file:////"}));

} // namespace
} // namespace OstrelTest

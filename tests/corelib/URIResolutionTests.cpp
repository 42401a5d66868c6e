#include <Kelm/URI.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct Resolution {
    const char* base;
    const char* reference;
    const char* expected;
};

std::ostream& operator<<(std::ostream& out, const Resolution& r)
{
    return out << '"' << r.reference << "\" against \"" << r.base << '"';
}

std::string resolve(const Resolution& r)
{
    Kelm::URI uri(r.reference);
    uri.MakeAbsolute(Kelm::URI(r.base));
    return uri.ToString(false);
}

class RfcReferenceResolution : public testing::TestWithParam<Resolution> {};

TEST_P(RfcReferenceResolution, GivesTheTargetTheRfcExamplesGive)
{
    EXPECT_EQ(resolve(GetParam()), GetParam().expected);
}

constexpr const char* kRfcBase = "http://a/b/c/d;p?q";

// RFC 3986, 5.4.1: normal examples.
INSTANTIATE_TEST_SUITE_P(Normal, RfcReferenceResolution, testing::Values(
    Resolution{kRfcBase, "g:h", "g:h"},
    Resolution{kRfcBase, "g", "http://a/b/c/g"},
    Resolution{kRfcBase, "./g", "http://a/b/c/g"},
    Resolution{kRfcBase, "g/", "http://a/b/c/g/"},
    Resolution{kRfcBase, "/g", "http://a/g"},
    Resolution{kRfcBase, "//g", "http://g"},
    Resolution{kRfcBase, "?y", "http://a/b/c/d;p?y"},
    Resolution{kRfcBase, "g?y", "http://a/b/c/g?y"},
    Resolution{kRfcBase, "#s", "http://a/b/c/d;p?q#s"},
    Resolution{kRfcBase, "g#s", "http://a/b/c/g#s"},
    Resolution{kRfcBase, "g?y#s", "http://a/b/c/g?y#s"},
    Resolution{kRfcBase, ";x", "http://a/b/c/;x"},
    Resolution{kRfcBase, "g;x", "http://a/b/c/g;x"},
    Resolution{kRfcBase, "g;x?y#s", "http://a/b/c/g;x?y#s"},
    Resolution{kRfcBase, "", "http://a/b/c/d;p?q"},
    Resolution{kRfcBase, ".", "http://a/b/c/"},
    Resolution{kRfcBase, "./", "http://a/b/c/"},
    Resolution{kRfcBase, "..", "http://a/b/"},
    Resolution{kRfcBase, "../", "http://a/b/"},
    Resolution{kRfcBase, "../g", "http://a/b/g"},
    Resolution{kRfcBase, "../..", "http://a/"},
    Resolution{kRfcBase, "../../", "http://a/"},
    Resolution{kRfcBase, "../../g", "http://a/g"}));

// RFC 3986, 5.4.2: abnormal examples (strict parser: "http:g" keeps its scheme).
INSTANTIATE_TEST_SUITE_P(Abnormal, RfcReferenceResolution, testing::Values(
    Resolution{kRfcBase, "../../../g", "http://a/g"},
    Resolution{kRfcBase, "../../../../g", "http://a/g"},
    Resolution{kRfcBase, "/./g", "http://a/g"},
    Resolution{kRfcBase, "/../g", "http://a/g"},
    Resolution{kRfcBase, "g.", "http://a/b/c/g."},
    Resolution{kRfcBase, ".g", "http://a/b/c/.g"},
    Resolution{kRfcBase, "g..", "http://a/b/c/g.."},
    Resolution{kRfcBase, "..g", "http://a/b/c/..g"},
    Resolution{kRfcBase, "./../g", "http://a/b/g"},
    Resolution{kRfcBase, "./g/.", "http://a/b/c/g/"},
    Resolution{kRfcBase, "g/./h", "http://a/b/c/g/h"},
    Resolution{kRfcBase, "g/../h", "http://a/b/c/h"},
    Resolution{kRfcBase, "g;x=1/./y", "http://a/b/c/g;x=1/y"},
    Resolution{kRfcBase, "g;x=1/../y", "http://a/b/c/y"},
    Resolution{kRfcBase, "g?y/./x", "http://a/b/c/g?y/./x"},
    Resolution{kRfcBase, "g?y/../x", "http://a/b/c/g?y/../x"},
    Resolution{kRfcBase, "g#s/./x", "http://a/b/c/g#s/./x"},
    Resolution{kRfcBase, "g#s/../x", "http://a/b/c/g#s/../x"},
    Resolution{kRfcBase, "http:g", "http:g"}));

#if defined(_WIN32)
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
#else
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
#endif

// What the channel does with a working directory: relative names keep its credentials.
INSTANTIATE_TEST_SUITE_P(WorkingDirectories, RfcReferenceResolution, testing::Values(
    Resolution{"file://user:pw@server/share/dir/", "sub/file%20name", "file://user:pw@server/share/dir/sub/file%20name"},
    Resolution{"file:///tmp/dir/", "%2E%2E", "file:///tmp/dir/%2E%2E"},
    Resolution{"file:///tmp/dir/", "a%2Fb", "file:///tmp/dir/a%2Fb"},
    Resolution{"file:///tmp/dir/", "//other/x", "file://other/x"}));

} // namespace

#include "URIResolution.h"

#include <Kelm/URI.h>

#include <gtest/gtest.h>

#include <string>

namespace OstrelTest {
namespace {

std::string resolve(const Resolution& r)
{
    Kelm::URI uri(r.reference);
    uri.MakeAbsolute(Kelm::URI(r.base));
    return uri.ToString(false);
}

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

// What the channel does with a working directory: relative names keep its credentials.
INSTANTIATE_TEST_SUITE_P(WorkingDirectories, RfcReferenceResolution, testing::Values(
    Resolution{"file://user:pw@server/share/dir/", "sub/file%20name", "file://user:pw@server/share/dir/sub/file%20name"},
    Resolution{"file:///tmp/dir/", "%2E%2E", "file:///tmp/dir/%2E%2E"},
    Resolution{"file:///tmp/dir/", "a%2Fb", "file:///tmp/dir/a%2Fb"},
    Resolution{"file:///tmp/dir/", "//other/x", "file://other/x"}));

} // namespace
} // namespace OstrelTest

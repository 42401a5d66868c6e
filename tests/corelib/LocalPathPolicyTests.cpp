// The rules a channel asks before it hands a file: URI's local path to the file calls.

#include <Kelm/LocalPathPolicy.h>
#include <Kelm/URI.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using Kelm::LocalPathPolicy;

// Written with "|" for this system's separator, so that one table holds for both.
std::wstring local(const char* pattern)
{
    std::wstring path;
    for (const char* c = pattern; *c; ++c)
        path += *c == '|' ? LocalPathPolicy::separator() : static_cast<wchar_t>(*c);
    return path;
}

TEST(LocalPathPolicy, OneTrailingSeparatorGoesButTheRootKeepsIts)
{
    struct Case {
        const char* path;
        const char* without;
        const char* with;
    };
    const Case cases[] = {
        {"", "", ""},
        {"|", "|", "|"},
        {"|a", "|a", "|a|"},
        {"|a|", "|a", "|a|"},
        {"|a||", "|a|", "|a||"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(LocalPathPolicy::withoutTrailingSeparator(local(c.path)), local(c.without));
        EXPECT_EQ(LocalPathPolicy::withTrailingSeparator(local(c.path)), local(c.with));
    }
}

// The host comes decoded: an escape is no spelling of "localhost" here.
TEST(LocalPathPolicy, OnlyNoHostOrLocalhostInAnyCaseIsThisMachine)
{
    for (const char* host : {"", "localhost", "LocalHost", "LOCALHOST"})
        EXPECT_TRUE(LocalPathPolicy::isLocalHost(host)) << host;
    for (const char* host : {"local%68ost", "localhost.", "127.0.0.1", "localhost:80", "server", " localhost"})
        EXPECT_FALSE(LocalPathPolicy::isLocalHost(host)) << host;
}

TEST(LocalPathPolicy, SegmentsThatDecodeToAnotherObjectAreFound)
{
    for (const char* path : {"/a/%2E%2E/b", "/a/%2e/b", "/a/..%2Fb", "/%2F", "/a/%2E%2E"})
        EXPECT_TRUE(LocalPathPolicy::hasSegmentNamingAnotherObject(path)) << path;
    for (const char* path : {"/a/../b", "/a/%20b", "/a/%2E%2E%2E", "/a/.%2E.", "/%41", ""})
        EXPECT_FALSE(LocalPathPolicy::hasSegmentNamingAnotherObject(path)) << path;
}

TEST(LocalPathPolicy, AnEmptyLocalPathDependsOnTheProcess)
{
    EXPECT_TRUE(LocalPathPolicy::dependsOnTheProcess(L""));
    EXPECT_FALSE(LocalPathPolicy::dependsOnTheProcess(local("||server|share")));
}

} // namespace

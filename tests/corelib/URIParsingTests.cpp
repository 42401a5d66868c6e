#include <Kelm/URI.h>

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>

namespace {

struct Components {
    const char* text;
    const char* scheme;
    bool hasAuthority;
    const char* username;
    const char* password;
    const char* host;
    const char* port;
    const char* path;
    bool hasQuery;
    const char* query;
    bool hasFragment;
    const char* fragment;
};

std::ostream& operator<<(std::ostream& out, const Components& c)
{
    return out << '"' << c.text << '"';
}

class URIParsing : public testing::TestWithParam<Components> {};

TEST_P(URIParsing, SplitsIntoTheComponentsAsWritten)
{
    const Components& c = GetParam();
    const Kelm::URI uri(c.text);
    EXPECT_EQ(uri.GetScheme(), c.scheme);
    EXPECT_EQ(uri.HasAuthority(), c.hasAuthority);
    EXPECT_EQ(uri.GetUsername(), c.username);
    EXPECT_EQ(uri.GetPassword(), c.password);
    EXPECT_EQ(uri.GetHost(), c.host);
    EXPECT_EQ(uri.GetPort(), c.port);
    EXPECT_EQ(uri.GetPath(), c.path);
    EXPECT_EQ(uri.HasQuery(), c.hasQuery);
    EXPECT_EQ(uri.GetQuery(true), c.query);
    EXPECT_EQ(uri.HasFragment(), c.hasFragment);
    EXPECT_EQ(uri.GetFragment(), c.fragment);
}

TEST_P(URIParsing, SerialisesBackToTheSameText)
{
    EXPECT_EQ(Kelm::URI(GetParam().text).ToString(false), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Forms, URIParsing, testing::Values(
    Components{"http://user:pw@host:8080/p/a?q=1#f", "http", true, "user", "pw", "host", "8080", "/p/a", true, "q=1", true, "f"},
    Components{"file:///C:/a/b%20c", "file", true, "", "", "", "", "/C:/a/b%20c", false, "", false, ""},
    Components{"file://server/share/x", "file", true, "", "", "server", "", "/share/x", false, "", false, ""},
    Components{"file:/C:/x", "file", false, "", "", "", "", "/C:/x", false, "", false, ""},
    Components{"http://[::1]:80/x", "http", true, "", "", "[::1]", "80", "/x", false, "", false, ""},
    Components{"http://[fe80::1%25eth0]/", "http", true, "", "", "[fe80::1%25eth0]", "", "/", false, "", false, ""},
    Components{"http://u@[::1]", "http", true, "u", "", "[::1]", "", "", false, "", false, ""},
    Components{"http://[::1", "http", true, "", "", "[::1", "", "", false, "", false, ""},
    Components{"http://a@b@host/", "http", true, "a@b", "", "host", "", "/", false, "", false, ""},
    Components{"//@host:", "", true, "", "", "host", "", "", false, "", false, ""},
    Components{"//:@host", "", true, "", "", "host", "", "", false, "", false, ""},
    Components{"mailto:a@b", "mailto", false, "", "", "", "", "a@b", false, "", false, ""},
    Components{"a:b:c", "a", false, "", "", "", "", "b:c", false, "", false, ""},
    Components{"c:\\dir\\x", "c", false, "", "", "", "", "\\dir\\x", false, "", false, ""},
    Components{":x", "", false, "", "", "", "", ":x", false, "", false, ""},
    Components{"?#", "", false, "", "", "", "", "", true, "", true, ""},
    Components{"a?b?c#d#e", "", false, "", "", "", "", "a", true, "b?c", true, "d#e"},
    Components{"../x;y", "", false, "", "", "", "", "../x;y", false, "", false, ""},
    Components{"%zz%4 x", "", false, "", "", "", "", "%zz%4 x", false, "", false, ""},
    Components{"", "", false, "", "", "", "", "", false, "", false, ""}));

// Any text at all parses, and serialises back unchanged.
TEST(URIText, EveryTextSerialisesBackUnchanged)
{
    static const char kAlphabet[] = ":/?#@[]%.aZ9 ";
    std::mt19937 random(20240611);
    std::uniform_int_distribution<std::size_t> length(0, 16);
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
    for (int round = 0; round < 5000; ++round) {
        std::string text;
        for (std::size_t n = length(random); n > 0; --n)
            text += kAlphabet[pick(random)];
        const Kelm::URI uri(text);
        ASSERT_EQ(uri.ToString(false), text);
        ASSERT_TRUE(Kelm::URI(uri.ToString(false)) == uri) << text;
    }
}

TEST(URIText, AssignmentFromTextReplacesEveryComponent)
{
    Kelm::URI uri("http://u:p@h:1/x?q#f");
    uri = "y";
    EXPECT_EQ(uri.ToString(false), "y");
    EXPECT_FALSE(uri.HasAuthority());
    EXPECT_FALSE(uri.HasQuery());
    EXPECT_FALSE(uri.HasFragment());
}

TEST(URIText, EmptyURIIsEmptyAndHasNoScheme)
{
    const Kelm::URI uri;
    EXPECT_TRUE(uri.IsEmpty());
    EXPECT_EQ(uri.ToString(false), "");
    EXPECT_TRUE(uri.HasScheme(""));
    EXPECT_FALSE(uri.IsAbsolute());
    EXPECT_FALSE(Kelm::URI("?").IsEmpty());
}

struct SchemeCase {
    const char* text;
    const char* asked;
    bool matches;
};

std::ostream& operator<<(std::ostream& out, const SchemeCase& c)
{
    return out << '"' << c.text << "\" asked for \"" << c.asked << '"';
}

class SchemeComparison : public testing::TestWithParam<SchemeCase> {};

TEST_P(SchemeComparison, IgnoresCaseAndTakesEmptyForNone)
{
    EXPECT_EQ(Kelm::URI(GetParam().text).HasScheme(GetParam().asked), GetParam().matches);
}

INSTANTIATE_TEST_SUITE_P(Schemes, SchemeComparison, testing::Values(
    SchemeCase{"file:///x", "file", true},
    SchemeCase{"FILE:///x", "file", true},
    SchemeCase{"File:x", "fILE", true},
    SchemeCase{"file:///x", "", false},
    SchemeCase{"files:///x", "file", false},
    SchemeCase{"x/y", "", true},
    SchemeCase{"//host/x", "", true},
    SchemeCase{"x/y", "file", false},
    SchemeCase{"unknown:/x", "UNKNOWN", true}));

TEST(URIText, IsAbsoluteExactlyWhenItHasAScheme)
{
    EXPECT_TRUE(Kelm::URI("file:x").IsAbsolute());
    EXPECT_TRUE(Kelm::URI("http://h/#f").IsAbsolute());
    EXPECT_FALSE(Kelm::URI("//h/x").IsAbsolute());
    EXPECT_FALSE(Kelm::URI("/x").IsAbsolute());
}

struct CredentialCase {
    const char* text;
    const char* username;
    const char* password;
    const char* expected;
};

std::ostream& operator<<(std::ostream& out, const CredentialCase& c)
{
    return out << '"' << c.text << "\" with \"" << c.username << "\" and \"" << c.password << '"';
}

class Credentials : public testing::TestWithParam<CredentialCase> {};

TEST_P(Credentials, SettersChangeOnlyTheUserInformation)
{
    Kelm::URI uri(GetParam().text);
    uri.SetUsername(GetParam().username);
    uri.SetPassword(GetParam().password);
    EXPECT_EQ(uri.ToString(false), GetParam().expected);
    EXPECT_EQ(Kelm::URI(uri.ToString(false)).GetUsername(), uri.GetUsername());
    EXPECT_EQ(Kelm::URI(uri.ToString(false)).GetPassword(), uri.GetPassword());
}

INSTANTIATE_TEST_SUITE_P(Setters, Credentials, testing::Values(
    CredentialCase{"file://user:pw@host/x", "", "", "file://host/x"},
    CredentialCase{"file://user:pw@host:21/x?q", "", "", "file://host:21/x?q"},
    CredentialCase{"file://@host/x", "", "", "file://host/x"},
    CredentialCase{"file://:@host/x", "", "", "file://host/x"},
    CredentialCase{"file://user:pw@host/x", "user", "", "file://user@host/x"},
    CredentialCase{"file://user:pw@host/x", "", "pw", "file://:pw@host/x"},
    CredentialCase{"file://host/x", "me", "secret", "file://me:secret@host/x"},
    CredentialCase{"file:///x", "me", "", "file://me@/x"},
    CredentialCase{"file:///x", "", "", "file:///x"},
    CredentialCase{"file://h/x", "a@b:c", "d@e/f", "file://a%40b%3Ac:d%40e%2Ff@h/x"},
    CredentialCase{"x", "", "", "x"}));

TEST(URIText, SetPathKeepsAPathAPath)
{
    Kelm::URI uri("file:///dir");
    uri.SetPath("/dir/");
    EXPECT_EQ(uri.ToString(false), "file:///dir/");

    // Delimiters inside a set path cannot start a query or a fragment.
    uri.SetPath("/a?b#c");
    const Kelm::URI reread(uri.ToString(false));
    EXPECT_EQ(reread.GetPath(), "/a%3Fb%23c");
    EXPECT_FALSE(reread.HasQuery());
    EXPECT_FALSE(reread.HasFragment());

    // Without a scheme a first segment "c:x" would read back as a scheme.
    Kelm::URI relative;
    relative.SetPath("c:x");
    const Kelm::URI relativeReread(relative.ToString(false));
    EXPECT_FALSE(relativeReread.IsAbsolute());
    EXPECT_EQ(relativeReread.GetFilename(false), "c:x");

    // With an authority the path starts with "/".
    Kelm::URI withHost("file://h");
    withHost.SetPath("x");
    EXPECT_EQ(withHost.ToString(false), "file://h/x");
}

TEST(URIText, FilenameIsTheLastPathSegment)
{
    EXPECT_EQ(Kelm::URI("file:///a/b%20c").GetFilename(false), "b%20c");
    EXPECT_EQ(Kelm::URI("file:///a/b%20c").GetFilename(true), "b c");
    EXPECT_EQ(Kelm::URI("file:///a/b?q#f").GetFilename(false), "b");
    EXPECT_EQ(Kelm::URI("file:///a/").GetFilename(false), "");
    EXPECT_EQ(Kelm::URI("name").GetFilename(false), "name");
    EXPECT_EQ(Kelm::URI("").GetFilename(false), "");
}

TEST(URIText, QueryAndFragmentKeepTheirEncodingUnlessAskedToDecode)
{
    const Kelm::URI uri("file:///x?a%20b#c%20d");
    EXPECT_EQ(uri.GetQuery(true), "a%20b");
    EXPECT_EQ(uri.GetQuery(false), "a b");
    EXPECT_EQ(uri.GetFragment(), "c%20d");
    EXPECT_EQ(Kelm::URI("file:///x").GetFragment(), "");
    EXPECT_EQ(uri.ToString(true), "file:///x?a b#c d");
}

TEST(URIText, EqualityIgnoresOnlyTheCaseOfTheScheme)
{
    EXPECT_TRUE(Kelm::URI("FILE:///a") == Kelm::URI("file:///a"));
    EXPECT_TRUE(Kelm::URI("file:///a") != Kelm::URI("file:///A"));
    EXPECT_TRUE(Kelm::URI("file:///a?") != Kelm::URI("file:///a"));
    EXPECT_TRUE(Kelm::URI("file://@h/") != Kelm::URI("file://h/"));
}

} // namespace

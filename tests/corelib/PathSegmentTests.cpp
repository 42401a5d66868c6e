/*
 * Checks how URI percent-encodes a single name and decodes it again. Each awkward name is encoded,
 * parsed as a relative reference and resolved against a directory, and must stay one segment that
 * decodes to the same bytes. Separate cases fix which characters Encode leaves alone and how
 * Decode treats malformed escapes.
 */
#include <Kelm/URI.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct AwkwardName {
    const char* label;
    std::string name;
};

// Prints the label, since the name may hold control bytes or bytes that are not UTF-8.
std::ostream& operator<<(std::ostream& out, const AwkwardName& n)
{
    return out << n.label;
}

class PathSegmentEncoding : public testing::TestWithParam<AwkwardName> {};

// A directory-listing name becomes exactly one relative segment: no scheme, no
// authority, no query or fragment, no "/", and it decodes to the very same bytes.
TEST_P(PathSegmentEncoding, ParsesBackAsOneSegmentWithTheSameBytes)
{
    const std::string& name = GetParam().name;
    const std::string encoded = Kelm::URI::EncodePathSegment(name);
    const Kelm::URI uri(encoded);
    EXPECT_FALSE(uri.IsAbsolute()) << encoded;
    EXPECT_FALSE(uri.HasAuthority()) << encoded;
    EXPECT_FALSE(uri.HasQuery()) << encoded;
    EXPECT_FALSE(uri.HasFragment()) << encoded;
    EXPECT_EQ(uri.GetPath(), encoded);
    EXPECT_EQ(encoded.find('/'), std::string::npos) << encoded;
    EXPECT_EQ(uri.GetFilename(false), encoded);
    EXPECT_EQ(uri.GetFilename(true), name);
    EXPECT_EQ(Kelm::URI::Decode(encoded), name);
}

TEST_P(PathSegmentEncoding, ResolvesToOneNameInsideTheDirectory)
{
    const std::string encoded = Kelm::URI::EncodePathSegment(GetParam().name);
    Kelm::URI uri(encoded);
    uri.MakeAbsolute(Kelm::URI("file:///C:/dir/"));
    // A bare "." or ".." would be removed during resolution, leaving the directory or its parent,
    // so this equality requires their dots to be encoded.
    EXPECT_EQ(uri.ToString(false), "file:///C:/dir/" + encoded);
    EXPECT_EQ(uri.GetFilename(true), GetParam().name);
}

// Where a "b" follows "\x7F" the literal is split, as the hex escape would otherwise take that
// letter as another digit.
INSTANTIATE_TEST_SUITE_P(Names, PathSegmentEncoding, testing::Values(
    AwkwardName{"plain", "report.txt"},
    AwkwardName{"spaces", "a b  c"},
    AwkwardName{"hash", "a#b"},
    AwkwardName{"question", "a?b"},
    AwkwardName{"percent_escape_lookalike", "%41"},
    AwkwardName{"lone_percent", "100%"},
    AwkwardName{"semicolon", "a;b"},
    AwkwardName{"at", "a@b"},
    AwkwardName{"brackets", "[x]"},
    AwkwardName{"slash", "a/b"},
    AwkwardName{"backslash", "a\\b"},
    AwkwardName{"leading_drive", "c:x"},
    AwkwardName{"bare_drive", "C:"},
    AwkwardName{"colon_later", "x:y:z"},
    AwkwardName{"dot", "."},
    AwkwardName{"dot_dot", ".."},
    AwkwardName{"three_dots", "..."},
    AwkwardName{"non_ascii", "caf\xC3\xA9"},
    AwkwardName{"emoji", "\xF0\x9F\x98\x80"},
    AwkwardName{"byte_e9", "\xE9"},
    AwkwardName{"control", "a\x01\x7F" "b"},
    AwkwardName{"sub_delims", "!$&'()*+,="},
    AwkwardName{"unreserved", "~-._"}));

TEST(PathSegmentEncoding, KeepsWhatASegmentMayHoldAndEncodesTheRest)
{
    EXPECT_EQ(Kelm::URI::EncodePathSegment("a b;c=d"), "a%20b;c=d");
    // A bare colon would make "c" read as a scheme, so it is encoded.
    EXPECT_EQ(Kelm::URI::EncodePathSegment("c:\xE9"), "c%3A%E9");
    EXPECT_EQ(Kelm::URI::EncodePathSegment("[@]"), "%5B%40%5D");
}

TEST(PercentEncoding, EncodeKeepsTheUnreservedAndTheGivenCharacters)
{
    EXPECT_EQ(Kelm::URI::Encode("a b/c~", "/"), "a%20b/c~");
    // Null adds no characters to keep, so the slash is encoded too.
    EXPECT_EQ(Kelm::URI::Encode("a b/c", nullptr), "a%20b%2Fc");
    EXPECT_EQ(Kelm::URI::Encode(std::string("\0\xFF", 2), ""), "%00%FF");
}

struct DecodeCase {
    std::string text;
    std::string decoded;
};

std::ostream& operator<<(std::ostream& out, const DecodeCase& c)
{
    return out << '"' << c.text << '"';
}

class PercentDecoding : public testing::TestWithParam<DecodeCase> {};

TEST_P(PercentDecoding, DecodesEscapesAndKeepsMalformedOnesAsTheyStand)
{
    EXPECT_EQ(Kelm::URI::Decode(GetParam().text), GetParam().decoded);
}

// Decoding is one pass: "%2541" gives "%41" and not "A". A percent sign without two hex digits
// after it stays, and reading goes on at the next character, so "%%41" gives "%A". A plus sign is
// not a space.
INSTANTIATE_TEST_SUITE_P(Escapes, PercentDecoding, testing::Values(
    DecodeCase{"%41%42", "AB"},
    DecodeCase{"%e9%C3%a9", "\xE9\xC3\xA9"},
    DecodeCase{"a%00b", std::string("a\0b", 3)},
    DecodeCase{"%2541", "%41"},
    DecodeCase{"%", "%"},
    DecodeCase{"100%", "100%"},
    DecodeCase{"%4", "%4"},
    DecodeCase{"%4g", "%4g"},
    DecodeCase{"%zz%41", "%zzA"},
    DecodeCase{"%%41", "%A"},
    DecodeCase{"+ plus", "+ plus"}));

} // namespace

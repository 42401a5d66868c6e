#include <Kelm/Transcoder.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

using Units = std::vector<std::uint32_t>;

std::wstring wide(const Units& units)
{
    std::wstring text;
    for (std::uint32_t unit : units)
        text += static_cast<wchar_t>(unit);
    return text;
}

Units unitsOf(const std::wstring& text)
{
    Units units;
    for (wchar_t c : text)
        units.push_back(static_cast<std::uint32_t>(c) & 0xFFFFu);
    return units;
}

std::string hex(const std::string& bytes)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (char c : bytes) {
        const unsigned char byte = static_cast<unsigned char>(c);
        text += kHex[byte >> 4];
        text += kHex[byte & 0x0F];
        text += ' ';
    }
    return text;
}

// A string of up to 16 bytes drawn from an alphabet, for round trips over many short strings.
template <std::size_t N>
std::string randomBytes(std::mt19937& random, const unsigned char (&alphabet)[N])
{
    std::uniform_int_distribution<int> length(0, 16);
    std::uniform_int_distribution<std::size_t> pick(0, N - 1);
    std::string bytes;
    for (int n = length(random); n > 0; --n)
        bytes += static_cast<char>(alphabet[pick(random)]);
    return bytes;
}

struct ByteCase {
    const char* label;
    std::string bytes;
    Units units;
    std::string rewritten; // asUTF8 of the units: the bytes again, escapes in their three-byte form
};

std::ostream& operator<<(std::ostream& out, const ByteCase& c)
{
    return out << c.label;
}

class BytesToUTF16 : public testing::TestWithParam<ByteCase> {};

TEST_P(BytesToUTF16, ReadsValidSequencesAndEscapesEveryOtherByte)
{
    EXPECT_EQ(unitsOf(Kelm::Transcoder::asUTF16(GetParam().bytes)), GetParam().units);
}

TEST_P(BytesToUTF16, WritesTheUnitsBackAsStatedAndRereadsThemUnchanged)
{
    const std::wstring utf16 = Kelm::Transcoder::asUTF16(GetParam().bytes);
    const std::string rewritten = Kelm::Transcoder::asUTF8(utf16);
    EXPECT_EQ(hex(rewritten), hex(GetParam().rewritten));
    EXPECT_EQ(unitsOf(Kelm::Transcoder::asUTF16(rewritten)), GetParam().units);
}

INSTANTIATE_TEST_SUITE_P(Valid, BytesToUTF16, testing::Values(
    ByteCase{"ascii_with_nul", std::string("a\0b", 3), {'a', 0, 'b'}, std::string("a\0b", 3)},
    ByteCase{"two_bytes", "caf\xC3\xA9", {'c', 'a', 'f', 0xE9}, "caf\xC3\xA9"},
    ByteCase{"three_bytes", "\xE2\x82\xAC", {0x20AC}, "\xE2\x82\xAC"},
    ByteCase{"last_bmp", "\xEF\xBF\xBF", {0xFFFF}, "\xEF\xBF\xBF"},
    ByteCase{"four_bytes", "\xF0\x9F\x98\x80", {0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
    ByteCase{"last_code_point", "\xF4\x8F\xBF\xBF", {0xDBFF, 0xDFFF}, "\xF4\x8F\xBF\xBF"},
    // WTF-8: unpaired surrogates in the three-byte form.
    ByteCase{"lone_high", "\xED\xA0\x80", {0xD800}, "\xED\xA0\x80"},
    ByteCase{"lone_low", "\xED\xB0\x80", {0xDC00}, "\xED\xB0\x80"},
    ByteCase{"lone_high_then_text", "\xED\xAF\xBFx", {0xDBFF, 'x'}, "\xED\xAF\xBFx"},
    ByteCase{"high_then_four_bytes", "\xED\xA0\x80\xF0\x9F\x98\x80", {0xD800, 0xD83D, 0xDE00},
             "\xED\xA0\x80\xF0\x9F\x98\x80"},
    ByteCase{"low_then_high", "\xED\xB0\x80\xED\xA0\x80", {0xDC00, 0xD800}, "\xED\xB0\x80\xED\xA0\x80"},
    // The WTF-8 form of an escape unit reads as that unit: the one ambiguity.
    ByteCase{"wtf8_of_dc80", "\xED\xB2\x80", {0xDC80}, "\xED\xB2\x80"}));

INSTANTIATE_TEST_SUITE_P(Invalid, BytesToUTF16, testing::Values(
    ByteCase{"lone_continuation", "\x80", {0xDC80}, "\xED\xB2\x80"},
    ByteCase{"byte_ff", "\xFF", {0xDCFF}, "\xED\xB3\xBF"},
    ByteCase{"byte_e9_alone", "caf\xE9", {'c', 'a', 'f', 0xDCE9}, "caf\xED\xB3\xA9"},
    ByteCase{"overlong_two", "\xC0\xAF", {0xDCC0, 0xDCAF}, "\xED\xB3\x80\xED\xB2\xAF"},
    ByteCase{"overlong_three", "\xE0\x80\xAF", {0xDCE0, 0xDC80, 0xDCAF}, "\xED\xB3\xA0\xED\xB2\x80\xED\xB2\xAF"},
    ByteCase{"overlong_four", "\xF0\x8F\xBF\xBF", {0xDCF0, 0xDC8F, 0xDCBF, 0xDCBF},
             "\xED\xB3\xB0\xED\xB2\x8F\xED\xB2\xBF\xED\xB2\xBF"},
    ByteCase{"truncated_then_text", "\xE2\x82x", {0xDCE2, 0xDC82, 'x'}, "\xED\xB3\xA2\xED\xB2\x82x"},
    ByteCase{"truncated_at_end", "a\xF0\x9F\x98", {'a', 0xDCF0, 0xDC9F, 0xDC98},
             "a\xED\xB3\xB0\xED\xB2\x9F\xED\xB2\x98"},
    ByteCase{"above_10ffff", "\xF4\x90\x80\x80", {0xDCF4, 0xDC90, 0xDC80, 0xDC80},
             "\xED\xB3\xB4\xED\xB2\x90\xED\xB2\x80\xED\xB2\x80"},
    ByteCase{"five_byte_lead", "\xF8\x88", {0xDCF8, 0xDC88}, "\xED\xB3\xB8\xED\xB2\x88"},
    // A three-byte surrogate pair (CESU) does not merge into the four-byte character:
    // the high half turns into escapes and the low half stays a lone surrogate.
    ByteCase{"cesu_pair", "\xED\xA0\xBD\xED\xB8\x80", {0xDCED, 0xDCA0, 0xDCBD, 0xDE00},
             "\xED\xB3\xAD\xED\xB2\xA0\xED\xB2\xBD\xED\xB8\x80"},
    // Nor does a high half pair up with a following escape, however many highs precede it.
    ByteCase{"high_then_invalid", "\xED\xA0\x80\xFF", {0xDCED, 0xDCA0, 0xDC80, 0xDCFF},
             "\xED\xB3\xAD\xED\xB2\xA0\xED\xB2\x80\xED\xB3\xBF"},
    ByteCase{"highs_then_invalid", "\xED\xA0\x80\xED\xA0\x81\x80",
             {0xDCED, 0xDCA0, 0xDC80, 0xDCED, 0xDCA0, 0xDC81, 0xDC80},
             "\xED\xB3\xAD\xED\xB2\xA0\xED\xB2\x80\xED\xB3\xAD\xED\xB2\xA0\xED\xB2\x81\xED\xB2\x80"}));

struct UnitCase {
    const char* label;
    Units units;
    std::string bytes;
};

std::ostream& operator<<(std::ostream& out, const UnitCase& c)
{
    return out << c.label;
}

class UTF16ToBytes : public testing::TestWithParam<UnitCase> {};

TEST_P(UTF16ToBytes, WritesPairsAsOneCharacterAndLoneSurrogatesInThreeBytes)
{
    EXPECT_EQ(hex(Kelm::Transcoder::asUTF8(wide(GetParam().units))), hex(GetParam().bytes));
    EXPECT_EQ(unitsOf(Kelm::Transcoder::asUTF16(GetParam().bytes)), GetParam().units);
}

INSTANTIATE_TEST_SUITE_P(Units, UTF16ToBytes, testing::Values(
    UnitCase{"empty", {}, ""},
    UnitCase{"pair", {0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
    UnitCase{"reversed_pair", {0xDE00, 0xD83D}, "\xED\xB8\x80\xED\xA0\xBD"},
    UnitCase{"high_at_end", {'a', 0xD800}, "a\xED\xA0\x80"},
    UnitCase{"two_highs_then_low", {0xD800, 0xD800, 0xDC00}, "\xED\xA0\x80\xF0\x90\x80\x80"},
    UnitCase{"lone_escape_unit", {0xDCE9}, "\xED\xB3\xA9"}));

class UTF16ToOriginalBytes : public testing::TestWithParam<UnitCase> {};

// The escape units alone differ from asUTF8: each is the byte it escaped.
TEST_P(UTF16ToOriginalBytes, TurnsEscapeUnitsBackIntoTheirBytes)
{
    EXPECT_EQ(hex(Kelm::Transcoder::asBytes(wide(GetParam().units))), hex(GetParam().bytes));
}

INSTANTIATE_TEST_SUITE_P(Units, UTF16ToOriginalBytes, testing::Values(
    UnitCase{"empty", {}, ""},
    UnitCase{"ascii", {'a', '/', 'b'}, "a/b"},
    UnitCase{"escape_unit", {'c', 'a', 'f', 0xDCE9}, "caf\xE9"},
    UnitCase{"first_and_last_escape", {0xDC80, 0xDCFF}, "\x80\xFF"},
    UnitCase{"low_surrogates_beside_the_escapes", {0xDC7F, 0xDD00}, "\xED\xB1\xBF\xED\xB4\x80"},
    UnitCase{"lone_high", {0xD800}, "\xED\xA0\x80"},
    // A pair is one character, even when its low half lies among the escapes.
    UnitCase{"pair_with_escape_range_low_half", {0xD800, 0xDC80}, "\xF0\x90\x82\x80"},
    UnitCase{"escape_after_lone_high", {0xDBFF, 'x', 0xDCFE}, "\xED\xAF\xBFx\xFE"}));

// What a listing read from bytes that are no UTF-8 names the same bytes again.
TEST(TranscoderRoundTrip, InvalidBytesComeBackAsTheyWere)
{
    for (const char* bytes : {"caf\xE9", "\xFF\xFE", "a\x80" "b", "\xC0\xAF", "\xE2\x82"}) {
        SCOPED_TRACE(hex(bytes));
        EXPECT_EQ(hex(Kelm::Transcoder::asBytes(Kelm::Transcoder::asUTF16(bytes))), hex(bytes));
    }
}

struct NameCase {
    const char* label;
    std::string bytes;
    Units units;
};

std::ostream& operator<<(std::ostream& out, const NameCase& c)
{
    return out << c.label;
}

class NameBytesToUTF16 : public testing::TestWithParam<NameCase> {};

// The three-byte form of an escape unit read as the unit would be the name of the byte it
// escapes; read as a name, it is three bytes that are not UTF-8.
TEST_P(NameBytesToUTF16, ReadsNamesStrictlyAndGivesTheSameBytesBack)
{
    const std::wstring units = Kelm::Transcoder::fromBytes(GetParam().bytes);
    EXPECT_EQ(unitsOf(units), GetParam().units);
    EXPECT_EQ(hex(Kelm::Transcoder::asBytes(units)), hex(GetParam().bytes));
}

INSTANTIATE_TEST_SUITE_P(Names, NameBytesToUTF16, testing::Values(
    NameCase{"ascii", "a-b", {'a', '-', 'b'}},
    NameCase{"utf8", "\xC3\xA9\xF0\x9F\x98\x80", {0xE9, 0xD83D, 0xDE00}},
    NameCase{"invalid_byte", "\xFF-amb", {0xDCFF, '-', 'a', 'm', 'b'}},
    NameCase{"escape_form", "\xED\xB3\xBF-amb", {0xDCED, 0xDCB3, 0xDCBF, '-', 'a', 'm', 'b'}},
    NameCase{"first_escape_form", "\xED\xB2\x80", {0xDCED, 0xDCB2, 0xDC80}},
    NameCase{"low_surrogates_beside_the_escape_forms", "\xED\xB1\xBF\xED\xB4\x80", {0xDC7F, 0xDD00}},
    NameCase{"lone_high", "\xED\xA0\x80", {0xD800}},
    // Escaped bytes are low surrogates: a high one before them is escaped too, not paired.
    NameCase{"high_before_escape_form", "\xED\xA0\x80\xED\xB2\x80", {0xDCED, 0xDCA0, 0xDC80, 0xDCED, 0xDCB2, 0xDC80}}));

// Two names that asUTF16 reads as one stay two, and each goes back to its own bytes, also
// after a round through the text a host shows and sends back.
TEST(TranscoderRoundTrip, NamesReadAsBytesStayApartAndComeBack)
{
    const std::string escapeForm = "\xED\xB3\xBF-amb";
    const std::string byte = "\xFF-amb";
    ASSERT_EQ(Kelm::Transcoder::asUTF16(escapeForm), Kelm::Transcoder::asUTF16(byte));
    EXPECT_NE(Kelm::Transcoder::fromBytes(escapeForm), Kelm::Transcoder::fromBytes(byte));
    for (const std::string& name : {escapeForm, byte}) {
        SCOPED_TRACE(hex(name));
        const std::string text = Kelm::Transcoder::asUTF8(Kelm::Transcoder::fromBytes(name));
        EXPECT_EQ(hex(Kelm::Transcoder::asBytes(Kelm::Transcoder::asUTF16(text))), hex(name));
    }
}

// Units drawn mostly from the troublesome ranges: surrogates and the escape units.
TEST(TranscoderRoundTrip, EveryUnitSequenceSurvivesUTF8)
{
    std::mt19937 random(7321);
    std::uniform_int_distribution<int> length(0, 24);
    std::uniform_int_distribution<int> kind(0, 5);
    for (int round = 0; round < 20000; ++round) {
        Units units;
        for (int n = length(random); n > 0; --n) {
            switch (kind(random)) {
            case 0: units.push_back(std::uniform_int_distribution<std::uint32_t>(0, 0x7F)(random)); break;
            case 1: units.push_back(std::uniform_int_distribution<std::uint32_t>(0, 0xFFFF)(random)); break;
            case 2: units.push_back(std::uniform_int_distribution<std::uint32_t>(0xD800, 0xDBFF)(random)); break;
            case 3: units.push_back(std::uniform_int_distribution<std::uint32_t>(0xDC00, 0xDFFF)(random)); break;
            default: units.push_back(std::uniform_int_distribution<std::uint32_t>(0xDC80, 0xDCFF)(random)); break;
            }
        }
        ASSERT_EQ(unitsOf(Kelm::Transcoder::asUTF16(Kelm::Transcoder::asUTF8(wide(units)))), units);
    }
}

// Bytes drawn mostly from lead, continuation and surrogate-forming values.
TEST(TranscoderRoundTrip, AnyBytesSettleAfterOneRoundTrip)
{
    static const unsigned char kBytes[] = {'a', 0x00, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xAF, 0xB0, 0xB2, 0xB3,
                                           0xBF, 0xC0, 0xC2, 0xDF, 0xE0, 0xE2, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
    std::mt19937 random(9001);
    for (int round = 0; round < 20000; ++round) {
        const std::string bytes = randomBytes(random, kBytes);
        const std::wstring utf16 = Kelm::Transcoder::asUTF16(bytes);
        const std::string rewritten = Kelm::Transcoder::asUTF8(utf16);
        ASSERT_EQ(Kelm::Transcoder::asUTF16(rewritten), utf16) << hex(bytes);
        ASSERT_EQ(Kelm::Transcoder::asUTF8(Kelm::Transcoder::asUTF16(rewritten)), rewritten) << hex(bytes);
        // Bytes without escapes are valid (W)UTF-8 and come back as they were.
        bool escaped = false;
        for (std::uint32_t unit : unitsOf(utf16))
            escaped = escaped || (unit >= 0xDC80 && unit <= 0xDCFF);
        if (!escaped) {
            ASSERT_EQ(hex(rewritten), hex(bytes));
        }
    }
}

// The same bytes read as names: whatever they are, they go back to themselves.
TEST(TranscoderRoundTrip, AnyNameGoesBackToItsBytes)
{
    static const unsigned char kBytes[] = {'a', 0x80, 0x90, 0xA0, 0xAF, 0xB0, 0xB2, 0xB3, 0xBF,
                                           0xC2, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xFF};
    std::mt19937 random(4177);
    for (int round = 0; round < 20000; ++round) {
        const std::string bytes = randomBytes(random, kBytes);
        const std::wstring units = Kelm::Transcoder::fromBytes(bytes);
        ASSERT_EQ(hex(Kelm::Transcoder::asBytes(units)), hex(bytes));
        ASSERT_EQ(hex(Kelm::Transcoder::asBytes(Kelm::Transcoder::asUTF16(Kelm::Transcoder::asUTF8(units)))),
                  hex(bytes));
    }
}

TEST(TranscoderRoundTrip, EveryCodePointSurvivesUTF16)
{
    for (std::uint32_t codePoint = 0; codePoint <= 0x10FFFF; codePoint += (codePoint < 0x10000 ? 1 : 97)) {
        std::wstring utf16;
        if (codePoint < 0x10000) {
            utf16 += static_cast<wchar_t>(codePoint);
        } else {
            utf16 += static_cast<wchar_t>(0xD800 + ((codePoint - 0x10000) >> 10));
            utf16 += static_cast<wchar_t>(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
        }
        const std::string utf8 = Kelm::Transcoder::asUTF8(utf16);
        ASSERT_EQ(utf8.size(), codePoint < 0x80 ? 1u : codePoint < 0x800 ? 2u : codePoint < 0x10000 ? 3u : 4u);
        ASSERT_EQ(Kelm::Transcoder::asUTF16(utf8), utf16) << codePoint;
        ASSERT_EQ(Kelm::Transcoder::asUTF8(Kelm::Transcoder::asUTF16(utf8)), utf8) << codePoint;
    }
}

#if WCHAR_MAX > 0xFFFF
// Where wchar_t is 32 bits a caller may hand over a whole code point in one element.
TEST(TranscoderWideElements, WholeCodePointsInOneElementAreWrittenAsThatCharacter)
{
    EXPECT_EQ(Kelm::Transcoder::asUTF8(std::wstring(1, static_cast<wchar_t>(0x1F600))), "\xF0\x9F\x98\x80");
    EXPECT_EQ(Kelm::Transcoder::asUTF8(std::wstring(1, static_cast<wchar_t>(0x110000))), "\xEF\xBF\xBD");
}
#endif

} // namespace

// The transcoder in both directions: UTF-16 to UTF-8 and back is the identity for every
// sequence of units; UTF-8 (and its generalised form with lone surrogates) to UTF-16 and
// back is the identity; any other bytes read back stably. Bytes read as a name go back to
// the same bytes, also after a round through UTF-8 text.

#include "FuzzCheck.h"

#include <Kelm/Transcoder.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

using OstrelFuzz::printable;
using OstrelFuzz::require;

namespace {

using Unit = std::make_unsigned<wchar_t>::type;

// Shows each unit as a space and four hexadecimal digits, so a failure message can also name lone
// surrogates, which have no text form: the unit 0xD83D becomes " D83D".
std::string unitsShown(const std::wstring& units)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string shown;
    for (wchar_t unit : units) {
        const std::uint32_t value = static_cast<Unit>(unit);
        shown += " ";
        // Shifts of 12, 8, 4 and 0 put the highest digit first. A unit wider than 16 bits would
        // show only its low 16 bits.
        for (int shift = 12; shift >= 0; shift -= 4)
            shown += kHex[(value >> shift) & 0xF];
    }
    return shown;
}

// Shortest-form UTF-8 up to U+10FFFF, with three-byte surrogates allowed except a high one
// directly followed by a low one (that pair has a four-byte form of its own).
bool isGeneralisedUtf8(const std::string& bytes)
{
    // Carries one fact between sequences: a low surrogate is acceptable by itself but not straight
    // after a high one.
    bool previousWasHighSurrogate = false;
    for (std::size_t at = 0; at < bytes.size();) {
        const unsigned char lead = static_cast<unsigned char>(bytes[at]);
        std::size_t length = 0;
        std::uint32_t value = 0;
        if (lead < 0x80) {
            length = 1;
            value = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            // 0xC0 and 0xC1 are no valid leads because they could only encode values below 0x80.
            // That is why the range check further down needs no case for length 2.
            length = 2;
            value = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            value = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            value = lead & 0x07;
        } else {
            // Continuation bytes (0x80 to 0xBF) cannot start a sequence, nor can 0xF5 and above,
            // which lie beyond U+10FFFF.
            return false;
        }
        // Must come before the continuation bytes are read: it rejects a cut-off sequence and
        // keeps bytes[at + k] in range.
        if (at + length > bytes.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(bytes[at + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six bits: E2 82 AC goes from 0x02 to 0x82 to 0x20AC.
            value = (value << 6) | (next & 0x3F);
        }
        // Rejects overlong forms, such as E0 80 80 for zero, and values past the last code point,
        // such as F4 90 80 80 for 0x110000.
        if ((length == 3 && value < 0x800) || (length == 4 && (value < 0x10000 || value > 0x10FFFF)))
            return false;
        const bool high = value >= 0xD800 && value <= 0xDBFF;
        const bool low = value >= 0xDC00 && value <= 0xDFFF;
        // ED A0 BD ED B8 80 decodes to D83D then DE00, a pair that must be written as one
        // four-byte sequence.
        if (low && previousWasHighSurrogate)
            return false;
        previousWasHighSurrogate = high;
        at += length;
    }
    return true;
}

void checkUnitsRoundTrip(const std::uint8_t* data, std::size_t size)
{
    std::wstring units;
    // Pairs are read low byte first, so 3D D8 gives 0xD83D, and surrogates turn up in any order.
    // An odd last byte is ignored, and input shorter than two bytes tests the empty string.
    for (std::size_t i = 0; i + 1 < size; i += 2)
        units += static_cast<wchar_t>(data[i] | (data[i + 1] << 8));
    const std::string utf8 = Kelm::Transcoder::asUTF8(units);
    const std::wstring back = Kelm::Transcoder::asUTF16(utf8);
    require(back == units, "UTF-16 to UTF-8 and back is the identity",
            "units" + unitsShown(units) + " came back as" + unitsShown(back));
    // The identity alone would also hold for an encoder and decoder that share a private format;
    // this pins the format itself.
    require(isGeneralisedUtf8(utf8), "UTF-16 always becomes well-formed (generalised) UTF-8", printable(utf8));
}

void checkBytesRoundTrip(const std::string& bytes)
{
    const std::wstring units = Kelm::Transcoder::asUTF16(bytes);
    // A four-byte sequence gives two units and shorter ones give one, so the units can never
    // outnumber the bytes.
    require(units.size() <= bytes.size(), "no more units than bytes", printable(bytes));
    for (wchar_t unit : units)
        require(static_cast<Unit>(unit) <= 0xFFFF, "only UTF-16 code units come out", printable(bytes));

    const std::string rewritten = Kelm::Transcoder::asUTF8(units);
    // Malformed bytes are exempt, since units need not record which bad bytes they came from.
    if (isGeneralisedUtf8(bytes))
        require(rewritten == bytes, "UTF-8 to UTF-16 and back is the identity",
                printable(bytes) + " came back as " + printable(rewritten));
    // Holds for malformed input too: whatever units the first reading chose, writing and reading
    // them again must not change them.
    require(Kelm::Transcoder::asUTF16(rewritten) == units, "any bytes read back stably after one round",
            printable(bytes) + " rewritten as " + printable(rewritten));
}

// Looks for the first two bytes of the sequences ED B2 80 to ED B3 BF, which stand for the lone
// low surrogates DC80 to DCFF. The third byte is not examined, so a truncated form counts as well.
bool holdsEscapeForm(const std::string& bytes)
{
    for (std::size_t at = 0; at + 1 < bytes.size(); ++at)
        if (bytes[at] == '\xED' && (bytes[at + 1] == '\xB2' || bytes[at + 1] == '\xB3'))
            return true;
    return false;
}

void checkNameRoundTrip(const std::string& bytes)
{
    const std::wstring units = Kelm::Transcoder::fromBytes(bytes);
    require(Kelm::Transcoder::asBytes(units) == bytes, "a name read as bytes goes back to the same bytes",
            printable(bytes) + " came back as " + printable(Kelm::Transcoder::asBytes(units)));
    // Takes the units through UTF-8 text before turning them into bytes, as happens to a name that
    // is displayed and then used again.
    const std::wstring fromText = Kelm::Transcoder::asUTF16(Kelm::Transcoder::asUTF8(units));
    require(Kelm::Transcoder::asBytes(fromText) == bytes, "a name shown as text names the same bytes",
            printable(bytes) + " came back as " + printable(Kelm::Transcoder::asBytes(fromText)));
    // The two readings are compared only without escape forms, because with one present fromBytes
    // and asUTF16 may differ.
    if (!holdsEscapeForm(bytes))
        require(units == Kelm::Transcoder::asUTF16(bytes), "names read as UTF-8 reads them, escape forms aside",
                printable(bytes));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    checkUnitsRoundTrip(data, size);
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    checkBytesRoundTrip(bytes);
    checkNameRoundTrip(bytes);
    return 0;
}

#include <Kelm/Transcoder.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

// Round trips:
// - UTF-16 -> UTF-8 -> UTF-16 is the identity for every sequence of units.
// - UTF-8 -> UTF-16 -> UTF-8 is the identity for valid UTF-8 and for WTF-8.
// - For any other bytes B, asUTF8(asUTF16(B)) is B with every escaped byte b written as
//   the three-byte form of U+DC00 + b, and reading that back gives asUTF16(B) again.
//   A byte is escaped when it is not part of a valid sequence, and so are the three
//   bytes of a surrogate half that a low surrogate would follow in the result: a
//   three-byte surrogate pair (CESU) stays two escaped halves instead of merging into
//   the character that the four-byte form writes, so that the two stay apart.
// The one ambiguity: a lone U+DC80..U+DCFF in WTF-8 and an escaped byte read as the
// same unit; asUTF8 writes it in the WTF-8 form. fromBytes reads that form as three
// escaped bytes instead, so that every unit it gives back stands for bytes of one kind.

namespace Kelm {

namespace {

constexpr std::uint32_t kReplacement = 0xFFFD;
constexpr std::uint32_t kEscapeBase = 0xDC00;

bool isHighSurrogate(std::uint32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(std::uint32_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

void appendCodePoint(std::string& out, std::uint32_t value)
{
    if (value < 0x80) {
        out += static_cast<char>(value);
    } else if (value < 0x800) {
        out += static_cast<char>(0xC0 | (value >> 6));
        out += static_cast<char>(0x80 | (value & 0x3F));
    } else if (value < 0x10000) {
        out += static_cast<char>(0xE0 | (value >> 12));
        out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (value & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (value >> 18));
        out += static_cast<char>(0x80 | ((value >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (value & 0x3F));
    }
}

// One step of reading: a code point (surrogates included) and the bytes it took,
// or, when `valid` is false, the single byte at the start that cannot begin one.
struct Sequence {
    std::uint32_t value;
    std::size_t length;
    bool valid;
};

bool isContinuation(unsigned char byte, unsigned char low = 0x80, unsigned char high = 0xBF)
{
    return byte >= low && byte <= high;
}

// The shortest forms only, no value above U+10FFFF; three-byte surrogates are allowed
// here and judged by the caller.
Sequence readSequence(const std::string& bytes, std::size_t at)
{
    const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byteAt(at);
    const std::size_t available = bytes.size() - at;
    const Sequence invalid{lead, 1, false};

    if (lead < 0x80)
        return Sequence{lead, 1, true};
    if (lead >= 0xC2 && lead <= 0xDF) {
        if (available < 2 || !isContinuation(byteAt(at + 1)))
            return invalid;
        return Sequence{(std::uint32_t(lead & 0x1F) << 6) | (byteAt(at + 1) & 0x3F), 2, true};
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
        if (available < 3 || !isContinuation(byteAt(at + 1), low) || !isContinuation(byteAt(at + 2)))
            return invalid;
        return Sequence{(std::uint32_t(lead & 0x0F) << 12) | (std::uint32_t(byteAt(at + 1) & 0x3F) << 6)
                            | (byteAt(at + 2) & 0x3F),
                        3, true};
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
        const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
        if (available < 4 || !isContinuation(byteAt(at + 1), low, high) || !isContinuation(byteAt(at + 2))
            || !isContinuation(byteAt(at + 3)))
            return invalid;
        return Sequence{(std::uint32_t(lead & 0x07) << 18) | (std::uint32_t(byteAt(at + 1) & 0x3F) << 12)
                            | (std::uint32_t(byteAt(at + 2) & 0x3F) << 6) | (byteAt(at + 3) & 0x3F),
                        4, true};
    }
    return invalid;
}

// Unpaired escape units stay units (WTF-8) or turn back into the bytes they escaped.
enum class EscapeUnits { AsUnits, AsBytes };

bool isByteEscape(std::uint32_t unit)
{
    return unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF;
}

std::string writeUTF8(const std::wstring& utf16, EscapeUnits escapes)
{
    using Unit = std::make_unsigned<wchar_t>::type;
    // Most paths and names are ASCII: narrowed unit by unit, they need none of the work below.
    bool ascii = true;
    for (const wchar_t unit : utf16)
        ascii = ascii && static_cast<Unit>(unit) < 0x80;
    if (ascii)
        return std::string(utf16.begin(), utf16.end());
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const std::uint32_t unit = static_cast<Unit>(utf16[i]);
        if (isHighSurrogate(unit) && i + 1 < utf16.size() && isLowSurrogate(static_cast<Unit>(utf16[i + 1]))) {
            const std::uint32_t low = static_cast<Unit>(utf16[i + 1]);
            appendCodePoint(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
            ++i;
        } else if (escapes == EscapeUnits::AsBytes && isByteEscape(unit)) {
            out += static_cast<char>(unit - kEscapeBase);
        } else if (unit <= 0x10FFFF) {
            // Unpaired surrogates take the generalised three-byte form. A wide wchar_t
            // holding a whole code point is taken as that code point.
            appendCodePoint(out, unit);
        } else {
            appendCodePoint(out, kReplacement);
        }
    }
    return out;
}

// Whether the three-byte forms of the escape units read as those units (WTF-8) or as bytes
// that are not UTF-8, escaped one by one.
enum class EscapeForms { AsUnits, AsInvalid };

std::wstring readUTF16(const std::string& utf8, EscapeForms escapeForms)
{
    // Most paths and names are ASCII: widened unit by unit, they need none of the work below.
    bool ascii = true;
    for (const char byte : utf8)
        ascii = ascii && static_cast<unsigned char>(byte) < 0x80;
    if (ascii)
        return std::wstring(utf8.begin(), utf8.end());
    // First every sequence as read; then, from the end, each three-byte high surrogate
    // that a low surrogate (an escape counts) would follow turns into escapes, so that
    // no pair forms that the bytes did not write as one four-byte sequence.
    struct Piece {
        std::uint32_t value;
        std::size_t start;
        std::size_t length;
    };
    std::vector<Piece> pieces;
    pieces.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        Sequence sequence = readSequence(utf8, at);
        if (sequence.valid && sequence.length == 3 && escapeForms == EscapeForms::AsInvalid
            && isByteEscape(sequence.value))
            sequence = Sequence{static_cast<unsigned char>(utf8[at]), 1, false};
        if (sequence.valid)
            pieces.push_back(Piece{sequence.value, at, sequence.length});
        else
            pieces.push_back(Piece{kEscapeBase + sequence.value, at, 0});
        at += sequence.valid ? sequence.length : 1;
    }

    std::vector<std::uint32_t> units;
    units.reserve(pieces.size() + 1);
    for (std::size_t i = pieces.size(); i-- > 0;) {
        const Piece& piece = pieces[i];
        const bool followedByLow = !units.empty() && isLowSurrogate(units.back());
        if (isHighSurrogate(piece.value) && followedByLow) {
            for (std::size_t k = piece.length; k-- > 0;)
                units.push_back(kEscapeBase + static_cast<unsigned char>(utf8[piece.start + k]));
        } else if (piece.value >= 0x10000) {
            units.push_back(0xDC00 + ((piece.value - 0x10000) & 0x3FF));
            units.push_back(0xD800 + ((piece.value - 0x10000) >> 10));
        } else {
            units.push_back(piece.value);
        }
    }

    std::wstring out;
    out.reserve(units.size());
    for (std::size_t i = units.size(); i-- > 0;)
        out += static_cast<wchar_t>(units[i]);
    return out;
}

} // namespace

std::string Transcoder::asUTF8(const std::wstring& utf16)
{
    return writeUTF8(utf16, EscapeUnits::AsUnits);
}

std::string Transcoder::asBytes(const std::wstring& utf16)
{
    return writeUTF8(utf16, EscapeUnits::AsBytes);
}

std::wstring Transcoder::asUTF16(const std::string& utf8)
{
    return readUTF16(utf8, EscapeForms::AsUnits);
}

std::wstring Transcoder::fromBytes(const std::string& bytes)
{
    return readUTF16(bytes, EscapeForms::AsInvalid);
}

} // namespace Kelm

#include "host/DisplayName.h"

#include "host/system/LocalPath.h"

#include <Kelm/URI.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace OstrelClient {

namespace {

enum class PieceKind {
    Character, // a Unicode scalar value in valid UTF-8
    Byte,      // a byte of the name that is not UTF-8
    Unit       // an unpaired UTF-16 unit of a name (Windows)
};

struct Piece {
    PieceKind kind;
    std::uint32_t value; // the code point, the byte or the unit
    std::string::size_type size; // how many bytes of the text it takes
};

unsigned byteAt(const std::string& text, std::string::size_type at)
{
    return at < text.size() ? static_cast<unsigned char>(text[at]) : 0;
}

// The piece of `text` that starts at `at`. A sequence that is not valid UTF-8 (or WTF-8)
// gives up its first byte alone, so that what follows is read afresh.
Piece pieceAt(const std::string& text, std::string::size_type at)
{
    unsigned lead = byteAt(text, at);
    const Piece lone{PieceKind::Byte, lead, 1};
    if (lead < 0x80)
        return Piece{PieceKind::Character, lead, 1};
    std::string::size_type length;
    std::uint32_t value;
    std::uint32_t smallest;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
        smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        smallest = 0x10000;
    } else {
        return lone;
    }
    for (std::string::size_type i = 1; i < length; ++i) {
        unsigned next = byteAt(text, at + i);
        if (at + i >= text.size() || (next & 0xC0) != 0x80)
            return lone;
        value = (value << 6) | (next & 0x3F);
    }
    if (value < smallest || value > 0x10FFFF)
        return lone;
    if (value >= 0xD800 && value <= 0xDFFF) {
        if (!namesAreBytes())
            return Piece{PieceKind::Unit, value, 3};
        // The core library's stand-in for a byte that was not UTF-8.
        if (value >= 0xDC80 && value <= 0xDCFF)
            return Piece{PieceKind::Byte, value - 0xDC00, 3};
        return lone;
    }
    return Piece{PieceKind::Character, value, length};
}

bool isUnsafeCharacter(std::uint32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) // C0, DEL and C1
        || c == 0x2028 || c == 0x2029           // line and paragraph separators
        // Bidirectional marks, embeddings, overrides and isolates.
        || c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool isUnsafe(const Piece& piece)
{
    return piece.kind != PieceKind::Character || isUnsafeCharacter(piece.value);
}

const char kHexDigits[] = "0123456789abcdef";
// As URIs write their escapes.
const char kUpperHexDigits[] = "0123456789ABCDEF";

void appendHexByte(std::string& out, const char* prefix, unsigned byte, const char* digits = kHexDigits)
{
    out += prefix;
    out += digits[(byte >> 4) & 0xF];
    out += digits[byte & 0xF];
}

// The bytes that name the piece: a character's UTF-8, the byte itself, a unit's three-byte form.
std::string pieceBytes(const std::string& text, std::string::size_type at, const Piece& piece)
{
    if (piece.kind == PieceKind::Byte)
        return std::string(1, static_cast<char>(piece.value));
    return text.substr(at, piece.size);
}

// The piece as bash's $'...' reads it back.
void appendEscape(std::string& out, const std::string& text, std::string::size_type at, const Piece& piece)
{
    static const char named[] = "abtnvfr"; // \a (7) to \r (13)
    if (piece.kind == PieceKind::Unit) {
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4)
            out += kHexDigits[(piece.value >> shift) & 0xF];
    } else if (piece.kind == PieceKind::Character && piece.value >= 7 && piece.value <= 13) {
        out += '\\';
        out += named[piece.value - 7];
    } else {
        for (char byte : pieceBytes(text, at, piece))
            appendHexByte(out, "\\x", static_cast<unsigned char>(byte));
    }
}

template <typename Visit>
void forEachPiece(const std::string& text, Visit visit)
{
    for (std::string::size_type at = 0; at < text.size();) {
        Piece piece = pieceAt(text, at);
        visit(at, piece);
        at += piece.size;
    }
}

// The text with each run of safe pieces appended by `appendSafe` and each run of unsafe
// ones as one $'...'.
std::string withUnsafeRunsEscaped(const std::string& text, void (*appendSafe)(std::string&, const std::string&))
{
    std::string shown;
    std::string safeRun;
    bool inUnsafeRun = false;
    forEachPiece(text, [&](std::string::size_type at, const Piece& piece) {
        bool unsafe = isUnsafe(piece);
        if (unsafe && !inUnsafeRun) {
            appendSafe(shown, safeRun);
            safeRun.clear();
            shown += "$'";
        } else if (!unsafe && inUnsafeRun) {
            shown += '\'';
        }
        inUnsafeRun = unsafe;
        if (unsafe)
            appendEscape(shown, text, at, piece);
        else
            safeRun.append(text, at, piece.size);
    });
    if (inUnsafeRun)
        shown += '\'';
    appendSafe(shown, safeRun);
    return shown;
}

void appendAsItIs(std::string& out, const std::string& text)
{
    out += text;
}

// '...' around the text; a single quote, which cannot stand inside, as \' between the parts.
void appendSingleQuoted(std::string& out, const std::string& text)
{
    std::string::size_type start = 0;
    for (;;) {
        std::string::size_type quote = text.find('\'', start);
        std::string part = text.substr(start, quote == std::string::npos ? std::string::npos : quote - start);
        if (!part.empty())
            out += "'" + part + "'";
        if (quote == std::string::npos)
            return;
        out += "\\'";
        start = quote + 1;
    }
}

// Characters that a shell splits words at, expands or takes as its own syntax anywhere in a
// word; '#' and '~' only at its start.
const char kShellSpecial[] = " !\"$&'()*;<=>?[\\]^`{|}";
// What "..." still expands or takes specially.
const char kSpecialInDoubleQuotes[] = "\"$\\`!";

bool isIn(const char* set, std::uint32_t c)
{
    return c != 0 && c < 0x80 && std::strchr(set, static_cast<int>(c)) != nullptr;
}

// Whether the name is printable ASCII that no shell takes specially: most names are, and
// are shown as they are without being read piece by piece.
bool isPlainAsciiWord(const std::string& name)
{
    static const struct Plain {
        bool byte[256] = {};
        Plain()
        {
            for (unsigned c = 0x21; c < 0x7F; ++c)
                byte[c] = !isIn(kShellSpecial, c);
        }
    } plain;
    for (char c : name)
        if (!plain.byte[static_cast<unsigned char>(c)])
            return false;
    return !isIn("#~", static_cast<unsigned char>(name[0]));
}

} // namespace

std::string shellEscapedName(const std::string& name)
{
    if (name.empty())
        return "''";
    if (isPlainAsciiWord(name))
        return name;
    bool unsafe = false;
    bool special = false;
    bool expandsInDoubleQuotes = false;
    forEachPiece(name, [&](std::string::size_type at, const Piece& piece) {
        if (isUnsafe(piece)) {
            unsafe = true;
            return;
        }
        special = special || isIn(kShellSpecial, piece.value) || (at == 0 && isIn("#~", piece.value));
        expandsInDoubleQuotes = expandsInDoubleQuotes || isIn(kSpecialInDoubleQuotes, piece.value);
    });
    if (!unsafe && !special)
        return name;
    if (!unsafe && name.find('\'') != std::string::npos && !expandsInDoubleQuotes)
        return "\"" + name + "\"";
    return withUnsafeRunsEscaped(name, appendSingleQuoted);
}

std::string visibleText(const std::string& text)
{
    // Printable ASCII is all safe pieces: most texts, read without taking them apart.
    if (std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; }))
        return text;
    return withUnsafeRunsEscaped(text, appendAsItIs);
}

std::string visibleUri(const std::string& uriText)
{
    std::string shown;
    forEachPiece(uriText, [&](std::string::size_type at, const Piece& piece) {
        if (!isUnsafe(piece)) {
            shown.append(uriText, at, piece.size);
            return;
        }
        for (char byte : pieceBytes(uriText, at, piece))
            appendHexByte(shown, "%", static_cast<unsigned char>(byte), kUpperHexDigits);
    });
    return shown;
}

bool isText(const std::string& name)
{
    bool text = true;
    forEachPiece(name, [&](std::string::size_type, const Piece& piece) {
        text = text && piece.kind == PieceKind::Character;
    });
    return text;
}

std::string textOfName(const std::string& name)
{
    std::string text;
    forEachPiece(name, [&](std::string::size_type at, const Piece& piece) {
        if (piece.kind == PieceKind::Character)
            text.append(name, at, piece.size);
        else
            text += "\xEF\xBF\xBD";
    });
    return text;
}

std::string uriEncodedName(const std::string& name)
{
    std::string bytes;
    forEachPiece(name, [&](std::string::size_type at, const Piece& piece) { bytes += pieceBytes(name, at, piece); });
    return Kelm::URI::EncodePathSegment(bytes);
}

std::string shownLocalPath(const std::string& path)
{
    // A POSIX path, whose names are bytes, is pasted back into a shell; a Windows path holds
    // `\` and `:` as a matter of course.
    return namesAreBytes() ? shellEscapedName(path) : visibleText(path);
}

} // namespace OstrelClient

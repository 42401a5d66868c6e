#include <Kelm/URI.h>

#include <cstring>

namespace Kelm {

namespace {

bool isUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_' || c == '~';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// A segment may keep the sub-delimiters. ":" goes too, because a first segment "c:x"
// would read as a scheme, and "@" because some readers take it for user information.
constexpr const char* kSegmentKeeps = "!$&'()*+,;=";

} // namespace

std::string URI::Encode(const std::string& text, const char* keep)
{
    static const char kHex[] = "0123456789ABCDEF";
    const char* kept = keep ? keep : "";
    std::string encoded;
    encoded.reserve(text.size());
    for (char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (isUnreserved(byte) || (byte != 0 && std::strchr(kept, c) != nullptr)) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0x0F];
        }
    }
    return encoded;
}

std::string URI::EncodePathSegment(const std::string& name)
{
    // "." and ".." are dot segments, which resolution removes: encoded they stay names.
    if (name == ".")
        return "%2E";
    if (name == "..")
        return "%2E%2E";
    return Encode(name, kSegmentKeeps);
}

std::string URI::Decode(const std::string& text)
{
    std::string decoded;
    decoded.reserve(text.size());
    for (std::string::size_type i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            decoded += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

} // namespace Kelm

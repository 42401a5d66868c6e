#include "host/LocalPath.h"

#include <Kelm/Transcoder.h>

namespace OstrelClient {

namespace {

void appendUtf8(std::string& out, unsigned long codePoint)
{
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

// Absolute, without dot segments and without a trailing separator.
std::filesystem::path comparable(const std::filesystem::path& path)
{
    std::filesystem::path normal = std::filesystem::absolute(path).lexically_normal();
    return normal.has_filename() || normal == normal.root_path() ? normal : normal.parent_path();
}

} // namespace

const char* localPathSeparators()
{
    return "/";
}

bool isSharePath(const std::string&)
{
    return false;
}

bool isSystemNameSpacePath(const std::string&)
{
    return false;
}

std::string localNameKey(const std::string& utf8Name)
{
    return utf8Name;
}

std::filesystem::path localPath(const std::string& utf8)
{
    // UTF-16 first, so that the core library's stand-ins for undecodable bytes become those
    // bytes again.
    std::wstring units = Kelm::Transcoder::asUTF16(utf8);
    std::string bytes;
    for (std::wstring::size_type i = 0; i < units.size(); ++i) {
        unsigned long unit = static_cast<unsigned long>(units[i]) & 0xFFFF;
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units.size()) {
            unsigned long next = static_cast<unsigned long>(units[i + 1]) & 0xFFFF;
            if (next >= 0xDC00 && next < 0xE000) {
                appendUtf8(bytes, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
                ++i;
                continue;
            }
        }
        if (unit >= 0xDC80 && unit < 0xDD00)
            bytes += static_cast<char>(unit - 0xDC00);
        else
            appendUtf8(bytes, unit);
    }
    return std::filesystem::path(bytes);
}

std::string utf8Path(const std::filesystem::path& path)
{
    return Kelm::Transcoder::asUTF8(Kelm::Transcoder::asUTF16(path.string()));
}

bool sameLocalPath(const std::filesystem::path& first, const std::filesystem::path& second)
{
    return comparable(first) == comparable(second);
}

bool isSameOrInside(const std::filesystem::path& inner, const std::filesystem::path& outer)
{
    std::filesystem::path relative = comparable(inner).lexically_relative(comparable(outer));
    return !relative.empty() && *relative.begin() != "..";
}

} // namespace OstrelClient

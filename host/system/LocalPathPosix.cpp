#include "host/system/LocalPath.h"

#include <Kelm/Transcoder.h>

#include <locale.h>
#include <wctype.h>

namespace OstrelClient {

namespace {

// Absolute, without dot segments and without a trailing separator.
std::filesystem::path comparable(const std::filesystem::path& path)
{
    std::filesystem::path normal = std::filesystem::absolute(path).lexically_normal();
    return normal.has_filename() || normal == normal.root_path() ? normal : normal.parent_path();
}

} // namespace

// A name is the bytes of its directory entry, whatever their encoding.
bool namesAreBytes()
{
    return true;
}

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

bool isRootPath(const std::string& text)
{
    return !text.empty() && text.find_first_not_of('/') == std::string::npos;
}

std::string nameFoldKey(const std::string& utf8Name)
{
    // The letters of every script, not only of the process's own locale.
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    std::wstring name = Kelm::Transcoder::asUTF16(utf8Name);
    while (!name.empty() && (name.back() == L'.' || name.back() == L' '))
        name.pop_back();
    for (wchar_t& unit : name) {
        if (unit >= L'a' && unit <= L'z')
            unit = static_cast<wchar_t>(unit - L'a' + L'A');
        else if (unicode && unit >= 0x80 && (unit < 0xD800 || unit > 0xDFFF))
            unit = static_cast<wchar_t>(towupper_l(static_cast<wint_t>(unit), unicode));
    }
    return Kelm::Transcoder::asUTF8(name);
}

std::filesystem::path localPath(const std::string& utf8)
{
    // UTF-16 first, so that the core library's stand-ins for undecodable bytes become those
    // bytes again.
    return std::filesystem::path(Kelm::Transcoder::asBytes(Kelm::Transcoder::asUTF16(utf8)));
}

std::string utf8Path(const std::filesystem::path& path)
{
    return Kelm::Transcoder::asUTF8(Kelm::Transcoder::asUTF16(path.string()));
}

std::filesystem::path absoluteLocalPath(const std::filesystem::path& path)
{
    return comparable(path);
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

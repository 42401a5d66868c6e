/*
 * Converts between UTF-8 text and Windows paths, recognises share paths, and compares paths as
 * upper-case absolute text. Links are not resolved, so the comparisons see only how the paths are
 * spelled.
 */
#include "host/LocalPath.h"

#include <Kelm/Transcoder.h>

#include <windows.h>

namespace OstrelClient {

namespace {

// Upper case as the file system compares names, for the textual comparisons below.
std::wstring comparable(const std::filesystem::path& path)
{
    std::wstring text = std::filesystem::absolute(path).lexically_normal().wstring();
    // Three characters are the length of a drive root: "C:\" keeps its separator, while "C:\data\"
    // loses it.
    while (text.size() > 3 && (text.back() == L'\\' || text.back() == L'/'))
        text.pop_back();
    if (!text.empty())
        CharUpperBuffW(&text[0], static_cast<DWORD>(text.size()));
    return text;
}

} // namespace

const char* localPathSeparators()
{
    return "/\\";
}

bool isSharePath(const std::string& text)
{
    auto separator = [](char c) { return c == '\\' || c == '/'; };
    // A share needs exactly two leading separators and then the start of a name.
    if (text.size() < 3 || !separator(text[0]) || !separator(text[1]) || separator(text[2]))
        return false;
    // "\\?\" and "\\.\" start the system's own name spaces, not a server's name.
    bool nameSpace = (text[2] == '?' || text[2] == '.') && (text.size() == 3 || separator(text[3]));
    // "\\?\C:\x" and a bare "\\." are refused, but "\\?x\y" still counts as a share.
    return !nameSpace;
}

std::filesystem::path localPath(const std::string& utf8)
{
    return std::filesystem::path(Kelm::Transcoder::asUTF16(utf8));
}

std::string utf8Path(const std::filesystem::path& path)
{
    return Kelm::Transcoder::asUTF8(path.wstring());
}

bool sameLocalPath(const std::filesystem::path& first, const std::filesystem::path& second)
{
    return comparable(first) == comparable(second);
}

bool isSameOrInside(const std::filesystem::path& inner, const std::filesystem::path& outer)
{
    std::wstring innerText = comparable(inner);
    std::wstring outerText = comparable(outer);
    // Both texts are already upper case, so this prefix test ignores case.
    if (innerText.compare(0, outerText.size(), outerText) != 0)
        return false;
    // A common prefix is not enough: "C:\DATABASE" starts with "C:\DATA" but continues with "B". A
    // root such as "C:\" already ends in the separator, so the character after it may be anything.
    return innerText.size() == outerText.size() || innerText[outerText.size()] == L'\\'
        || outerText.back() == L'\\';
}

} // namespace OstrelClient

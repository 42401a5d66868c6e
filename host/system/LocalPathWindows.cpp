#include "host/system/LocalPath.h"

#include <Kelm/Transcoder.h>

#include <cctype>

#include <windows.h>

namespace OstrelClient {

namespace {

// Upper case as the file system compares names, for the textual comparisons below.
std::wstring comparable(const std::filesystem::path& path)
{
    std::wstring text = std::filesystem::absolute(path).lexically_normal().wstring();
    while (text.size() > 3 && (text.back() == L'\\' || text.back() == L'/'))
        text.pop_back();
    if (!text.empty())
        CharUpperBuffW(&text[0], static_cast<DWORD>(text.size()));
    return text;
}

bool isSeparator(char c)
{
    return c == '\\' || c == '/';
}

} // namespace

// NTFS and the Win32 calls take any sequence of UTF-16 units as a name, an unpaired
// surrogate included; the name is those units.
bool namesAreBytes()
{
    return false;
}

const char* localPathSeparators()
{
    return "/\\";
}

bool isSharePath(const std::string& text)
{
    if (text.size() < 3 || !isSeparator(text[0]) || !isSeparator(text[1]) || isSeparator(text[2]))
        return false;
    return !isSystemNameSpacePath(text);
}

bool isRootPath(const std::string& text)
{
    std::string::size_type end = text.size();
    while (end > 0 && isSeparator(text[end - 1]))
        --end;
    if (end == 2 && text[1] == ':' && std::isalpha(static_cast<unsigned char>(text[0])))
        return true;
    if (!isSharePath(text))
        return false;
    // "\\server\share": two names after the leading separators, the second the last.
    std::string::size_type server = text.find_first_of("\\/", 2);
    return server != std::string::npos && server + 1 < end && text.find_first_of("\\/", server + 1) >= end;
}

bool isSystemNameSpacePath(const std::string& text)
{
    // "\\?\" and "\\.\" start the system's own name spaces, not a server's name; "\??\"
    // is the native form of the first.
    if (text.size() < 3 || !isSeparator(text[0]))
        return false;
    bool win32 = isSeparator(text[1]) && (text[2] == '?' || text[2] == '.');
    bool native = text[1] == '?' && text[2] == '?';
    return (win32 || native) && (text.size() == 3 || isSeparator(text[3]));
}

std::string nameFoldKey(const std::string& utf8Name)
{
    std::wstring name = Kelm::Transcoder::asUTF16(utf8Name);
    // The system drops them from the end of a name: "a." and "a " are "a".
    while (!name.empty() && (name.back() == L'.' || name.back() == L' '))
        name.pop_back();
    if (!name.empty())
        CharUpperBuffW(&name[0], static_cast<DWORD>(name.size()));
    return Kelm::Transcoder::asUTF8(name);
}

std::filesystem::path localPath(const std::string& utf8)
{
    return std::filesystem::path(Kelm::Transcoder::asUTF16(utf8));
}

std::string utf8Path(const std::filesystem::path& path)
{
    return Kelm::Transcoder::asUTF8(path.wstring());
}

std::filesystem::path absoluteLocalPath(const std::filesystem::path& path)
{
    // The standard library's absolute() and lexically_normal() take "\\server\share" for a
    // path of the current drive; the system's own call knows shares.
    std::wstring text(MAX_PATH, L'\0');
    DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(text.size()), &text[0], nullptr);
    if (length >= text.size()) {
        text.resize(length + 1);
        length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(text.size()), &text[0], nullptr);
    }
    if (length == 0 || length >= text.size())
        return path;
    text.resize(length);
    // "C:\" keeps its separator: "C:" is the current folder of drive C.
    while (text.size() > 3 && (text.back() == L'\\' || text.back() == L'/') && text[text.size() - 2] != L':')
        text.pop_back();
    return std::filesystem::path(text);
}

bool sameLocalPath(const std::filesystem::path& first, const std::filesystem::path& second)
{
    return comparable(first) == comparable(second);
}

bool isSameOrInside(const std::filesystem::path& inner, const std::filesystem::path& outer)
{
    std::wstring innerText = comparable(inner);
    std::wstring outerText = comparable(outer);
    if (innerText.compare(0, outerText.size(), outerText) != 0)
        return false;
    return innerText.size() == outerText.size() || innerText[outerText.size()] == L'\\'
        || outerText.back() == L'\\';
}

} // namespace OstrelClient

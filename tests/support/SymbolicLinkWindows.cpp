/*
 * Creates a symbolic link and then looks at the disk to confirm it, because a reported success
 * alone does not prove that a link was made.
 */
#include "support/SymbolicLink.h"

#include <windows.h>

namespace OstrelTest {

namespace {

bool underWine()
{
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

} // namespace

bool makeSymbolicLink(const std::filesystem::path& link, const std::string& target, bool toDirectory,
                      std::string& whyNot)
{
    std::filesystem::path targetPath = std::filesystem::u8path(target);
    // Turns the '/' separators into backslashes, so "a/b" is stored in the link as "a\b".
    targetPath.make_preferred();
    const DWORD flags = (toDirectory ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
    if (!CreateSymbolicLinkW(link.c_str(), targetPath.c_str(), flags)) {
        whyNot = "CreateSymbolicLinkW failed with " + std::to_string(GetLastError());
        return false;
    }
    // Queries the link itself, not its target, so a link to a missing target still passes.
    const DWORD attributes = GetFileAttributesW(link.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        whyNot = underWine() ? "this Wine reports success from CreateSymbolicLinkW but makes no link"
                             : "CreateSymbolicLinkW made no symbolic link";
        return false;
    }
    return true;
}

} // namespace OstrelTest

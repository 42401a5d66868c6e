#ifndef OSTREL_PLATFORM_FOLDERSEARCH_H
#define OSTREL_PLATFORM_FOLDERSEARCH_H

#include <platform/Win32Api.h>

// How the channel opens the search of a folder. Windows reads names, attributes, sizes and
// times from the folder itself, all at once, so there a search is FindFirstFileW whatever the
// caller needs. The Linux layer reads sizes and times with a status call per entry, so a
// caller that needs names alone asks for the layer's own level, FindExInfoNamesOnly, which
// gives names and the directory and reparse-point bits without that call (platform/README.md).
// FindNextFileW then goes on at the level the search was opened with.
enum class SearchNeeds { NamesAndKinds, Details };

inline HANDLE findFirstFile(LPCWSTR pattern, WIN32_FIND_DATAW& data, SearchNeeds needs)
{
#ifdef _WIN32
    (void)needs;
    return FindFirstFileW(pattern, &data);
#else
    if (needs == SearchNeeds::NamesAndKinds)
        return FindFirstFileExW(pattern, FindExInfoNamesOnly, &data, FindExSearchNameMatch, nullptr, 0);
    return FindFirstFileW(pattern, &data);
#endif
}

#endif

#ifndef OSTREL_LAN_LOCALPATHSEPARATOR_H
#define OSTREL_LAN_LOCALPATHSEPARATOR_H

namespace KelmOstrel {

// The separator of the local paths that the core library gives a file: URI: drive and
// UNC paths on Windows, POSIX paths elsewhere.
#if defined(_WIN32)
constexpr wchar_t kLocalPathSeparator = L'\\';
#else
constexpr wchar_t kLocalPathSeparator = L'/';
#endif

} // namespace KelmOstrel

#endif

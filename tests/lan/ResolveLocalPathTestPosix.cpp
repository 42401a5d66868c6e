// How the LAN processor resolves POSIX paths: backslashes are names, no drives, no hosts.

#include "ResolveLocalPathCases.h"

#include <vector>

namespace OstrelTest {

std::vector<ResolutionCase> systemResolutionCases()
{
    return {
        {"EncodedBackslashIsAName", "a%5Cb.txt", "a\\b.txt", KelmOstrel::UNKNOWN_ERROR, "", ""},
        {"BackslashIsAName", "sub\\..\\a.txt", "sub\\..\\a.txt", KelmOstrel::UNKNOWN_ERROR, "", ""},
        // "C:" is an ordinary name on POSIX, so this path is relative.
        {"DriveLetterPathWithoutSlashIsRefused", "file:C:/x", nullptr, KelmOstrel::INVALID_PATH, "PATH_NOT_ABSOLUTE",
         kRelativePathRefused},
        {"RemoteHostIsRefused", "file://tmp/a.txt", nullptr, KelmOstrel::INVALID_PATH, "REMOTE_HOST_NOT_LOCAL",
         "file: URIs on this system cannot name another host."},
    };
}

} // namespace OstrelTest

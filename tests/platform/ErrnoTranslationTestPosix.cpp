// The errno table for failures a test cannot provoke on a local file system.
#include "ErrorTranslation.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace OstrelTest {
namespace {

// Feeds errno values straight to the layer's translation function and compares the Win32 codes it
// returns, so no real failure is needed. A single test walks the table of pairs.
struct ErrnoCase {
    int errorNumber;
    DWORD win32Code;
};

// Several errno values may share one code, as ENOSPC and EDQUOT do, so the mapping cannot be
// reversed. The last row passes 0, which is no error number, and expects the general
// ERROR_GEN_FAILURE.
const ErrnoCase kErrnoCases[] = {
    {ENOSPC, ERROR_DISK_FULL},
    {EDQUOT, ERROR_DISK_FULL},
    {EROFS, ERROR_WRITE_PROTECT},
    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
    {EXDEV, ERROR_NOT_SAME_DEVICE},
    {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
    {EACCES, ERROR_ACCESS_DENIED},
    {EPERM, ERROR_ACCESS_DENIED},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {EIO, ERROR_IO_DEVICE},
    {ELOOP, ERROR_CANT_RESOLVE_FILENAME},
    {EILSEQ, ERROR_INVALID_NAME},
    {EBUSY, ERROR_PATH_BUSY},
    {ETIMEDOUT, ERROR_TIMEOUT},
    {EHOSTUNREACH, ERROR_HOST_UNREACHABLE},
    {EHOSTDOWN, ERROR_HOST_UNREACHABLE},
    {ENETUNREACH, ERROR_NETWORK_UNREACHABLE},
    {ENETDOWN, ERROR_NO_NETWORK},
    {ECONNREFUSED, ERROR_CONNECTION_REFUSED},
    {ECONNRESET, ERROR_NOT_CONNECTED},
    {ENOLINK, ERROR_NOT_CONNECTED},
    {ECOMM, ERROR_NET_WRITE_FAULT},
    {ESTALE, ERROR_FILE_NOT_FOUND},
    {ENOKEY, ERROR_NOT_AUTHENTICATED},
    {EUCLEAN, ERROR_DISK_CORRUPT},
    {ENOMEDIUM, ERROR_NOT_READY},
    {0, ERROR_GEN_FAILURE},
};

TEST(ErrnoTranslationTest, EachErrnoGivesTheCodeWindowsGivesForThatFailure)
{
    // EXPECT lets the loop go on after a mismatch, and the message names the errno concerned.
    for (const ErrnoCase& errnoCase : kErrnoCases)
        EXPECT_EQ(KelmOstrel::Posix::win32CodeOfErrno(errnoCase.errorNumber), errnoCase.win32Code)
            << "errno " << errnoCase.errorNumber;
}

} // namespace
} // namespace OstrelTest

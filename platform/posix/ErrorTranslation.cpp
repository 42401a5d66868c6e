// errno to Win32 codes: the one table of the layer.
#include "ErrorTranslation.h"

#include "LastError.h"
#include "PathConversion.h"

#include <cerrno>

namespace KelmOstrel {
namespace Posix {

namespace {

struct ErrnoTranslation {
    int errorNumber;
    DWORD win32Code;
};

// Where several Win32 codes could do, the choice is the one Windows gives for the same
// failure, and for network file systems one that the channel's error map knows.
const ErrnoTranslation kErrnoTranslations[] = {
    {EPERM, ERROR_ACCESS_DENIED},
    {ENOENT, ERROR_FILE_NOT_FOUND},
    {EINTR, ERROR_OPERATION_ABORTED},
    {EIO, ERROR_IO_DEVICE},
    {ENXIO, ERROR_NOT_READY},
    {E2BIG, ERROR_INVALID_PARAMETER},
    {EBADF, ERROR_INVALID_HANDLE},
    {EAGAIN, ERROR_LOCK_VIOLATION},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {EACCES, ERROR_ACCESS_DENIED},
    {EFAULT, ERROR_NOACCESS},
    // A mount point or a directory in use cannot be moved or removed now.
    {EBUSY, ERROR_PATH_BUSY},
    {EEXIST, ERROR_ALREADY_EXISTS},
    {EXDEV, ERROR_NOT_SAME_DEVICE},
    {ENODEV, ERROR_NOT_READY},
    {ENOTDIR, ERROR_PATH_NOT_FOUND},
    // Opening a directory as a file is refused access on Windows.
    {EISDIR, ERROR_ACCESS_DENIED},
    {EINVAL, ERROR_INVALID_PARAMETER},
    {ENFILE, ERROR_TOO_MANY_OPEN_FILES},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ENOTTY, ERROR_INVALID_FUNCTION},
    // Writing a program that is running is a sharing violation on Windows.
    {ETXTBSY, ERROR_SHARING_VIOLATION},
    {EFBIG, ERROR_FILE_TOO_LARGE},
    {ENOSPC, ERROR_DISK_FULL},
    {ESPIPE, ERROR_INVALID_FUNCTION},
    {EROFS, ERROR_WRITE_PROTECT},
    {EMLINK, ERROR_TOO_MANY_LINKS},
    {EPIPE, ERROR_NO_DATA},
    {EDEADLK, ERROR_LOCK_VIOLATION},
    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
    {ENOLCK, ERROR_NO_SYSTEM_RESOURCES},
    {ENOSYS, ERROR_NOT_SUPPORTED},
    {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
    {ELOOP, ERROR_CANT_RESOLVE_FILENAME},
    {ENOTSUP, ERROR_NOT_SUPPORTED},
    {EOPNOTSUPP, ERROR_NOT_SUPPORTED},
    // A name the file system cannot store, such as one it cannot map to its own encoding.
    {EILSEQ, ERROR_INVALID_NAME},
    {EOVERFLOW, ERROR_ARITHMETIC_OVERFLOW},
    {ECANCELED, ERROR_OPERATION_ABORTED},
    {EBADMSG, ERROR_FILE_CORRUPT},
    {ENOBUFS, ERROR_NO_SYSTEM_RESOURCES},
    // Network file systems.
    {ETIMEDOUT, ERROR_TIMEOUT},
    {EHOSTUNREACH, ERROR_HOST_UNREACHABLE},
    {ENETUNREACH, ERROR_NETWORK_UNREACHABLE},
    {ENETDOWN, ERROR_NO_NETWORK},
    {ECONNREFUSED, ERROR_CONNECTION_REFUSED},
    {ECONNRESET, ERROR_NOT_CONNECTED},
    {ECONNABORTED, ERROR_NOT_CONNECTED},
    {ENOTCONN, ERROR_NOT_CONNECTED},
    {EPROTO, ERROR_UNEXP_NET_ERR},
    {ENOLINK, ERROR_NOT_CONNECTED},
    // The server no longer knows the object: to the client it is gone.
    {ESTALE, ERROR_FILE_NOT_FOUND},
    // Over quota a user sees the disk as full, as on NTFS.
    {EDQUOT, ERROR_DISK_FULL},
#ifdef EHOSTDOWN
    {EHOSTDOWN, ERROR_HOST_UNREACHABLE},
#endif
#ifdef ESHUTDOWN
    {ESHUTDOWN, ERROR_NOT_CONNECTED},
#endif
#ifdef ENONET
    {ENONET, ERROR_NO_NETWORK},
#endif
#ifdef ECOMM
    {ECOMM, ERROR_NET_WRITE_FAULT},
#endif
#ifdef EREMOTEIO
    {EREMOTEIO, ERROR_IO_DEVICE},
#endif
#ifdef ENOMEDIUM
    {ENOMEDIUM, ERROR_NOT_READY},
#endif
#ifdef EUCLEAN
    {EUCLEAN, ERROR_DISK_CORRUPT},
#endif
#ifdef ENOKEY
    {ENOKEY, ERROR_NOT_AUTHENTICATED},
#endif
#ifdef EKEYEXPIRED
    {EKEYEXPIRED, ERROR_NOT_AUTHENTICATED},
#endif
#ifdef EKEYREJECTED
    {EKEYREJECTED, ERROR_NOT_AUTHENTICATED},
#endif
#ifdef EKEYREVOKED
    {EKEYREVOKED, ERROR_NOT_AUTHENTICATED},
#endif
};

// What Windows reports for a failure it has no better name for.
constexpr DWORD kUnclassifiedFailure = ERROR_GEN_FAILURE;

} // namespace

DWORD win32CodeOfErrno(int errorNumber)
{
    for (const ErrnoTranslation& translation : kErrnoTranslations)
        if (translation.errorNumber == errorNumber)
            return translation.win32Code;
    return kUnclassifiedFailure;
}

DWORD win32CodeOfPathErrno(int errorNumber, const NativePath& path, PathUse use)
{
    switch (errorNumber) {
    case ENOENT:
        return path.parentIsDirectory() ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    case ENOTDIR:
        if (use == PathUse::Open && path.withoutTrailingSeparatorsIsNonDirectory())
            return ERROR_INVALID_NAME;
        return ERROR_PATH_NOT_FOUND;
    default:
        return win32CodeOfErrno(errorNumber);
    }
}

void failFromErrno(int errorNumber, const NativePath& path, PathUse use)
{
    setLastErrorFromErrno(win32CodeOfPathErrno(errorNumber, path, use), errorNumber);
}

void failFromErrno(int errorNumber)
{
    setLastErrorFromErrno(win32CodeOfErrno(errorNumber), errorNumber);
}

} // namespace Posix
} // namespace KelmOstrel

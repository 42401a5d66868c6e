// FormatMessageA for system messages, and LocalFree for the buffers it allocates.
//
// A code that came from an errno on this thread reads as that errno's text from the
// system; any other known code as Windows words it. Every text ends with "\r\n", as the
// system's texts do. Inserts are never expanded: none of these texts has one to fill.
#include "LastError.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace KelmOstrel {
namespace Posix {

namespace {

struct SystemMessage {
    DWORD win32Code;
    const char* text;
};

const SystemMessage kSystemMessages[] = {
    {NO_ERROR, "The operation completed successfully."},
    {ERROR_INVALID_FUNCTION, "Incorrect function."},
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified."},
    {ERROR_TOO_MANY_OPEN_FILES, "The system cannot open the file."},
    {ERROR_ACCESS_DENIED, "Access is denied."},
    {ERROR_INVALID_HANDLE, "The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY, "Not enough memory resources are available to process this command."},
    {ERROR_INVALID_ACCESS, "The access code is invalid."},
    {ERROR_INVALID_DATA, "The data is invalid."},
    {ERROR_OUTOFMEMORY, "Not enough memory resources are available to complete this operation."},
    {ERROR_CURRENT_DIRECTORY, "The directory cannot be removed."},
    {ERROR_NOT_SAME_DEVICE, "The system cannot move the file to a different disk drive."},
    {ERROR_NO_MORE_FILES, "There are no more files."},
    {ERROR_WRITE_PROTECT, "The media is write protected."},
    {ERROR_NOT_READY, "The device is not ready."},
    {ERROR_CRC, "Data error (cyclic redundancy check)."},
    {ERROR_BAD_LENGTH, "The program issued a command but the command length is incorrect."},
    {ERROR_SEEK, "The drive cannot locate a specific area or track on the disk."},
    {ERROR_WRITE_FAULT, "The system cannot write to the specified device."},
    {ERROR_READ_FAULT, "The system cannot read from the specified device."},
    {ERROR_GEN_FAILURE, "A device attached to the system is not functioning."},
    {ERROR_SHARING_VIOLATION, "The process cannot access the file because it is being used by another process."},
    {ERROR_LOCK_VIOLATION,
     "The process cannot access the file because another process has locked a portion of the file."},
    {ERROR_HANDLE_EOF, "Reached the end of the file."},
    {ERROR_HANDLE_DISK_FULL, "The disk is full."},
    {ERROR_NOT_SUPPORTED, "The request is not supported."},
    {ERROR_REM_NOT_LIST, "Windows cannot find the network path."},
    {ERROR_BAD_NETPATH, "The network path was not found."},
    {ERROR_NETWORK_BUSY, "The network is busy."},
    {ERROR_DEV_NOT_EXIST, "The specified network resource or device is no longer available."},
    {ERROR_BAD_NET_RESP, "The specified server cannot perform the requested operation."},
    {ERROR_UNEXP_NET_ERR, "An unexpected network error occurred."},
    {ERROR_NETNAME_DELETED, "The specified network name is no longer available."},
    {ERROR_NETWORK_ACCESS_DENIED, "Network access is denied."},
    {ERROR_BAD_NET_NAME, "The network name cannot be found."},
    {ERROR_FILE_EXISTS, "The file exists."},
    {ERROR_CANNOT_MAKE, "The directory or file cannot be created."},
    {ERROR_INVALID_PASSWORD, "The specified network password is not correct."},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect."},
    {ERROR_NET_WRITE_FAULT, "A write fault occurred on the network."},
    {ERROR_BROKEN_PIPE, "The pipe has been ended."},
    {ERROR_OPEN_FAILED, "The system cannot open the device or file specified."},
    {ERROR_BUFFER_OVERFLOW, "The file name is too long."},
    {ERROR_DISK_FULL, "There is not enough space on the disk."},
    {ERROR_CALL_NOT_IMPLEMENTED, "This function is not supported on this system."},
    {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small."},
    {ERROR_INVALID_NAME, "The filename, directory name, or volume label syntax is incorrect."},
    {ERROR_NEGATIVE_SEEK, "An attempt was made to move the file pointer before the beginning of the file."},
    {ERROR_DIR_NOT_EMPTY, "The directory is not empty."},
    {ERROR_PATH_BUSY, "The path specified cannot be used at this time."},
    {ERROR_BAD_PATHNAME, "The specified path is invalid."},
    {ERROR_BUSY, "The requested resource is in use."},
    {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists."},
    {ERROR_FILENAME_EXCED_RANGE, "The filename or extension is too long."},
    {ERROR_FILE_TOO_LARGE, "The file size exceeds the limit allowed and cannot be saved."},
    {ERROR_NO_DATA, "The pipe is being closed."},
    {ERROR_DIRECTORY, "The directory name is invalid."},
    {ERROR_ARITHMETIC_OVERFLOW, "Arithmetic result exceeded 32 bits."},
    {ERROR_STOPPED_ON_SYMLINK, "The create operation stopped after reaching a symbolic link."},
    {ERROR_OPERATION_ABORTED,
     "The I/O operation has been aborted because of either a thread exit or an application request."},
    {ERROR_NOACCESS, "Invalid access to memory location."},
    {ERROR_INVALID_FLAGS, "Invalid flags."},
    {ERROR_NO_UNICODE_TRANSLATION, "No mapping for the Unicode character exists in the target multi-byte code page."},
    {ERROR_IO_DEVICE, "The request could not be performed because of an I/O device error."},
    {ERROR_DISK_RECALIBRATE_FAILED, "While accessing the hard disk, a recalibrate operation failed, even after retries."},
    {ERROR_DISK_OPERATION_FAILED, "While accessing the hard disk, a disk operation failed even after retries."},
    {ERROR_DISK_RESET_FAILED, "While accessing the hard disk, a disk controller reset was needed, but even that failed."},
    {ERROR_NOT_ENOUGH_SERVER_MEMORY, "Not enough server memory resources are available to process this command."},
    {ERROR_TOO_MANY_LINKS, "An attempt was made to create more links on a file than the file system supports."},
    {ERROR_DEVICE_NOT_CONNECTED, "The device is not connected."},
    {ERROR_NOT_FOUND, "Element not found."},
    {ERROR_INVALID_PASSWORDNAME, "The format of the specified password is invalid."},
    {ERROR_REMOTE_SESSION_LIMIT_EXCEEDED, "An attempt was made to establish a session to a network server, but there "
                                          "are already too many sessions established to that server."},
    {ERROR_NO_NETWORK, "The network is not present or not started."},
    {ERROR_CANCELLED, "The operation was canceled by the user."},
    {ERROR_USER_MAPPED_FILE, "The requested operation cannot be performed on a file with a user-mapped section open."},
    {ERROR_CONNECTION_REFUSED, "The remote computer refused the network connection."},
    {ERROR_GRACEFUL_DISCONNECT, "The network connection was gracefully closed."},
    {ERROR_NETWORK_UNREACHABLE, "The network location cannot be reached."},
    {ERROR_HOST_UNREACHABLE, "The network location cannot be reached."},
    {ERROR_PORT_UNREACHABLE, "No service is operating at the destination network endpoint on the remote system."},
    {ERROR_CONNECTION_ABORTED, "The network connection was aborted by the local system."},
    {ERROR_LOGIN_TIME_RESTRICTION, "Attempting to log in during an unauthorized time of day for this account."},
    {ERROR_LOGIN_WKSTA_RESTRICTION, "The account is not authorized to log in from this station."},
    {ERROR_NOT_AUTHENTICATED,
     "The operation being requested was not performed because the user has not been authenticated."},
    {ERROR_NOT_LOGGED_ON,
     "The operation being requested was not performed because the user has not logged on to the network."},
    {ERROR_PRIVILEGE_NOT_HELD, "A required privilege is not held by the client."},
    {ERROR_ACCOUNT_RESTRICTION, "Account restrictions are preventing this user from signing in."},
    {ERROR_PASSWORD_EXPIRED, "The specified account password has expired."},
    {ERROR_ACCOUNT_DISABLED, "This user can't sign in because this account is currently disabled."},
    {ERROR_FILE_CORRUPT, "The file or directory is corrupted and unreadable."},
    {ERROR_DISK_CORRUPT, "The disk structure is corrupted and unreadable."},
    {ERROR_LICENSE_QUOTA_EXCEEDED, "The service being accessed is licensed for a particular number of connections. "
                                   "No more connections can be made to the service at this time."},
    {ERROR_NO_SYSTEM_RESOURCES, "Insufficient system resources exist to complete the requested service."},
    {ERROR_TIMEOUT, "This operation returned because the timeout period expired."},
    {ERROR_TRUST_FAILURE, "The network logon failed."},
    {ERROR_NETLOGON_NOT_STARTED, "An attempt was made to logon, but the network logon service was not started."},
    {ERROR_ACCOUNT_EXPIRED, "The user's account has expired."},
    {ERROR_NOT_ENOUGH_QUOTA, "Not enough quota is available to process this command."},
    {ERROR_ACCOUNT_LOCKED_OUT, "The referenced account is currently locked out and may not be logged on to."},
    {ERROR_CANT_ACCESS_FILE, "The file cannot be accessed by the system."},
    {ERROR_CANT_RESOLVE_FILENAME, "The name of the file cannot be resolved by the system."},
    {ERROR_BAD_USERNAME, "The specified username is invalid."},
    {ERROR_NOT_CONNECTED, "This network connection does not exist."},
    {ERROR_OBJECT_ALREADY_EXISTS, "The object already exists."},
    {ERROR_FILE_ENCRYPTED, "The specified file is encrypted and the user does not have the ability to decrypt it."},
};

constexpr char kLineBreak[] = "\r\n";
constexpr std::size_t kLineBreakLength = sizeof kLineBreak - 1;

const char* fixedText(DWORD win32Code)
{
    for (const SystemMessage& message : kSystemMessages)
        if (message.win32Code == win32Code)
            return message.text;
    return nullptr;
}

// strerror_r comes in a GNU form (returns the text) and a POSIX form (fills the buffer).
[[maybe_unused]] const char* errnoText(char* result, const char*)
{
    return result;
}

[[maybe_unused]] const char* errnoText(int result, const char* buffer)
{
    return result == 0 ? buffer : nullptr;
}

} // namespace

} // namespace Posix
} // namespace KelmOstrel

using namespace KelmOstrel::Posix;

// Only FORMAT_MESSAGE_FROM_SYSTEM; the language is the system's.
DWORD WINAPI FormatMessageA(DWORD dwFlags, LPCVOID, DWORD dwMessageId, DWORD, LPSTR lpBuffer, DWORD nSize,
                            va_list*)
{
    const DWORD unsupportedSources = FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_FROM_HMODULE;
    if (!(dwFlags & FORMAT_MESSAGE_FROM_SYSTEM) || (dwFlags & unsupportedSources) || !lpBuffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    char errnoBuffer[256];
    const char* text = nullptr;
    int errorNumber = 0;
    if (errnoBehind(dwMessageId, errorNumber))
        text = errnoText(strerror_r(errorNumber, errnoBuffer, sizeof errnoBuffer), errnoBuffer);
    if (!text)
        text = fixedText(dwMessageId);
    if (!text) {
        SetLastError(ERROR_MR_MID_NOT_FOUND);
        return 0;
    }
    const std::size_t textLength = std::strlen(text);
    const std::size_t length = textLength + kLineBreakLength;
    char* destination;
    if (dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
        // nSize is then the least number of bytes to allocate.
        const std::size_t capacity = length + 1 > nSize ? length + 1 : nSize;
        destination = static_cast<char*>(std::malloc(capacity));
        if (!destination) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        *reinterpret_cast<char**>(lpBuffer) = destination;
    } else {
        if (nSize < length + 1) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        destination = lpBuffer;
    }
    std::memcpy(destination, text, textLength);
    std::memcpy(destination + textLength, kLineBreak, kLineBreakLength + 1);
    return static_cast<DWORD>(length);
}

// Only buffers that FormatMessageA allocated come here.
HLOCAL WINAPI LocalFree(HLOCAL hMem)
{
    std::free(hMem);
    return nullptr;
}

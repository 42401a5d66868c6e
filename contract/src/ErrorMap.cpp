#include "contract/ErrorMap.h"

#include <OstrelLAN/ErrorCategory.h>

#include <cstddef>
#include <map>

namespace KelmOstrel {
namespace {

// Win32 error codes the channel knows, with their categories; every other code, 0 included,
// is UNKNOWN_ERROR. Codes are unique.
const ErrorMapEntry errorMapTable[] = {
    {4, OUT_OF_RESOURCES, nullptr},      // ERROR_TOO_MANY_OPEN_FILES
    {8, OUT_OF_RESOURCES, nullptr},      // ERROR_NOT_ENOUGH_MEMORY
    {14, OUT_OF_RESOURCES, nullptr},     // ERROR_OUTOFMEMORY
    {1450, OUT_OF_RESOURCES, nullptr},   // ERROR_NO_SYSTEM_RESOURCES
    {995, ABORTED, nullptr},             // ERROR_OPERATION_ABORTED
    {1223, ABORTED, nullptr},            // ERROR_CANCELLED
    {53, HOST_NOT_FOUND, nullptr},       // ERROR_BAD_NETPATH
    {1222, CONNECTION_FAILED, nullptr},  // ERROR_NO_NETWORK
    {1225, CONNECTION_FAILED, nullptr},  // ERROR_CONNECTION_REFUSED
    {1231, CONNECTION_FAILED, nullptr},  // ERROR_NETWORK_UNREACHABLE
    {1234, CONNECTION_FAILED, nullptr},  // ERROR_PORT_UNREACHABLE
    {2250, CONNECTION_FAILED, nullptr},  // ERROR_NOT_CONNECTED
    {1232, HOST_UNREACHABLE, nullptr},   // ERROR_HOST_UNREACHABLE
    {1460, HOST_UNREACHABLE, nullptr},   // ERROR_TIMEOUT
    {86, LOGIN_FAILED, nullptr},         // ERROR_INVALID_PASSWORD
    {1216, LOGIN_FAILED, nullptr},       // ERROR_INVALID_PASSWORDNAME
    {1220, LOGIN_FAILED, nullptr},       // ERROR_REMOTE_SESSION_LIMIT_EXCEEDED
    {1239, LOGIN_FAILED, nullptr},       // ERROR_LOGIN_TIME_RESTRICTION
    {1240, LOGIN_FAILED, nullptr},       // ERROR_LOGIN_WKSTA_RESTRICTION
    {1244, LOGIN_FAILED, nullptr},       // ERROR_NOT_AUTHENTICATED
    {1245, LOGIN_FAILED, nullptr},       // ERROR_NOT_LOGGED_ON
    {1327, LOGIN_FAILED, nullptr},       // ERROR_ACCOUNT_RESTRICTION
    {1330, LOGIN_FAILED, nullptr},       // ERROR_PASSWORD_EXPIRED
    {1331, LOGIN_FAILED, nullptr},       // ERROR_ACCOUNT_DISABLED
    {1395, LOGIN_FAILED, nullptr},       // ERROR_LICENSE_QUOTA_EXCEEDED
    {1790, LOGIN_FAILED, nullptr},       // ERROR_TRUST_FAILURE
    {1792, LOGIN_FAILED, nullptr},       // ERROR_NETLOGON_NOT_STARTED
    {1793, LOGIN_FAILED, nullptr},       // ERROR_ACCOUNT_EXPIRED
    {1909, LOGIN_FAILED, nullptr},       // ERROR_ACCOUNT_LOCKED_OUT
    {2202, LOGIN_FAILED, nullptr},       // ERROR_BAD_USERNAME
    {80, ALREADY_EXISTS, nullptr},       // ERROR_FILE_EXISTS
    {82, ALREADY_EXISTS, nullptr},       // ERROR_CANNOT_MAKE
    {183, ALREADY_EXISTS, nullptr},      // ERROR_ALREADY_EXISTS
    {5010, ALREADY_EXISTS, nullptr},     // ERROR_OBJECT_ALREADY_EXISTS
    {2, NOT_FOUND, nullptr},             // ERROR_FILE_NOT_FOUND
    {3, NOT_FOUND, nullptr},             // ERROR_PATH_NOT_FOUND
    {67, NOT_FOUND, nullptr},            // ERROR_BAD_NET_NAME
    {1168, NOT_FOUND, nullptr},          // ERROR_NOT_FOUND
    {1921, NOT_FOUND, nullptr},          // ERROR_CANT_RESOLVE_FILENAME
    {16, IN_USE, nullptr},               // ERROR_CURRENT_DIRECTORY
    {148, IN_USE, nullptr},              // ERROR_PATH_BUSY
    {1224, IN_USE, nullptr},             // ERROR_USER_MAPPED_FILE
    {5, PERMISSION_DENIED, nullptr},     // ERROR_ACCESS_DENIED
    {19, PERMISSION_DENIED, nullptr},    // ERROR_WRITE_PROTECT
    {65, PERMISSION_DENIED, nullptr},    // ERROR_NETWORK_ACCESS_DENIED
    {110, PERMISSION_DENIED, nullptr},   // ERROR_OPEN_FAILED
    {1226, PERMISSION_DENIED, nullptr},  // ERROR_GRACEFUL_DISCONNECT
    {1920, PERMISSION_DENIED, nullptr},  // ERROR_CANT_ACCESS_FILE
    {6002, PERMISSION_DENIED, nullptr},  // ERROR_FILE_ENCRYPTED
    {39, NO_SPACE, nullptr},             // ERROR_HANDLE_DISK_FULL
    {112, NO_SPACE, nullptr},            // ERROR_DISK_FULL
    {1816, NO_SPACE, nullptr},           // ERROR_NOT_ENOUGH_QUOTA
    {21, IO_ERROR, nullptr},             // ERROR_NOT_READY
    {25, IO_ERROR, nullptr},             // ERROR_SEEK
    {88, IO_ERROR, nullptr},             // ERROR_NET_WRITE_FAULT
    {1117, IO_ERROR, nullptr},           // ERROR_IO_DEVICE
    {1126, IO_ERROR, nullptr},           // ERROR_DISK_RECALIBRATE_FAILED
    {1127, IO_ERROR, nullptr},           // ERROR_DISK_OPERATION_FAILED
    {1128, IO_ERROR, nullptr},           // ERROR_DISK_RESET_FAILED
    {1130, IO_ERROR, nullptr},           // ERROR_NOT_ENOUGH_SERVER_MEMORY
    {1392, IO_ERROR, nullptr},           // ERROR_FILE_CORRUPT
    {1393, IO_ERROR, nullptr},           // ERROR_DISK_CORRUPT
    {145, DIRECTORY_NOT_EMPTY, nullptr}, // ERROR_DIR_NOT_EMPTY
    {267, NOT_A_DIRECTORY, nullptr},     // ERROR_DIRECTORY
    {87, INVALID_PATH, nullptr},         // ERROR_INVALID_PARAMETER
    {111, INVALID_PATH, nullptr},        // ERROR_BUFFER_OVERFLOW
    {123, INVALID_PATH, nullptr},        // ERROR_INVALID_NAME
    {161, INVALID_PATH, nullptr},        // ERROR_BAD_PATHNAME
    {206, INVALID_PATH, nullptr},        // ERROR_FILENAME_EXCED_RANGE
    {17, NOT_SUPPORTED, nullptr},        // ERROR_NOT_SAME_DEVICE
    {50, NOT_SUPPORTED, nullptr},        // ERROR_NOT_SUPPORTED
};

static_assert(sizeof(errorMapTable) / sizeof(errorMapTable[0]) == 71, "the error map has 71 codes");

// Built when the module loads, before any channel exists, and destroyed when it unloads;
// never written in between, so every worker thread reads it without a lock.
class ErrorMap {
public:
    ErrorMap()
    {
        for (const ErrorMapEntry& row : errorMapTable)
            entries.insert(std::make_pair(row.win32Code, ErrorMapValue{row.category, row.errorName}));
    }

    const ErrorMapValue* find(unsigned long win32Code) const
    {
        // Codes beyond 32 bits would alias a known code if truncated.
        const std::uint32_t code = static_cast<std::uint32_t>(win32Code);
        if (code != win32Code)
            return nullptr;
        std::map<std::uint32_t, ErrorMapValue>::const_iterator found = entries.find(code);
        return found == entries.end() ? nullptr : &found->second;
    }

private:
    std::map<std::uint32_t, ErrorMapValue> entries;
};

const ErrorMap& errorMap()
{
    static const ErrorMap map;
    return map;
}

// Built at load. Reached through errorMap() so that an object which needs the map until its
// own destruction (the module's wait for its workers at unload) can have it built first,
// and so destroyed after itself.
const ErrorMap& errorMapBuiltAtLoad = errorMap();

} // namespace

const ErrorMapValue* findErrorMapEntry(unsigned long win32Code)
{
    return errorMap().find(win32Code);
}

} // namespace KelmOstrel

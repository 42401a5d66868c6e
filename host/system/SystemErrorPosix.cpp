#include "host/system/SystemError.h"

#include <cerrno>

namespace OstrelClient {

SystemError lastSystemError()
{
    return systemError(errno);
}

SystemError systemError(int code)
{
    return systemError(std::error_code(code, std::generic_category()));
}

SystemError systemError(const std::error_code& error)
{
    // The library's message is strerror's text, without strerror's shared buffer.
    return SystemError{categoryOfCondition(error), error.value(), error.message()};
}

} // namespace OstrelClient

/*
 * Turns a failed system call into an exception carrying errno, which nothing may overwrite
 * beforehand.
 */
#include "support/SystemCall.h"

#include <cerrno>
#include <system_error>

namespace OstrelTest {

void checkSystemCall(bool succeeded, const char* call)
{
    if (!succeeded)
        throw std::system_error(errno, std::generic_category(), call);
}

} // namespace OstrelTest

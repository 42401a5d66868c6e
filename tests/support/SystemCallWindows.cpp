/*
 * Turns a failed system call into an exception whose text holds the call's name and the last error
 * code.
 */
#include "support/SystemCall.h"

#include <windows.h>

#include <stdexcept>
#include <string>

namespace OstrelTest {

void checkSystemCall(bool succeeded, const char* call)
{
    if (!succeeded)
        throw std::runtime_error(std::string(call) + " failed with " + std::to_string(GetLastError()));
}

} // namespace OstrelTest

#ifndef OSTREL_TESTS_SUPPORT_READONLY_H
#define OSTREL_TESTS_SUPPORT_READONLY_H

#include <filesystem>

namespace OstrelTest {

// Read-only the way this system knows it: the read-only attribute on Windows, no write
// permission for anyone on POSIX. Set and read by the system's own calls, never through the
// module or the layer under test, so that their faults cannot hide behind the set-up. Both
// throw when the system refuses or the object is missing.
void setReadOnly(const std::filesystem::path& path, bool readOnly);
bool isReadOnly(const std::filesystem::path& path);

// Whether the system refuses this process to open the file for writing (it does not for root).
bool readOnlyIsEnforced(const std::filesystem::path& path);

} // namespace OstrelTest

#endif

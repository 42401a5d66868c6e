#ifndef OSTREL_TESTS_SHARE_READONLYPROBE_H
#define OSTREL_TESTS_SHARE_READONLYPROBE_H

#include <filesystem>

namespace OstrelTest {

// Whether this process's file calls may open a read-only file for writing. Our POSIX layer
// never lets them, as Windows does not; Wine running as root does.
bool fileCallsWriteReadOnlyFiles(const std::filesystem::path& readOnlyFile);

} // namespace OstrelTest

#endif

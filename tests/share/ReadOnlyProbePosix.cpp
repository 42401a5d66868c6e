/*
 * Answers no as a constant, without looking at the path.
 */
#include "ReadOnlyProbe.h"

namespace OstrelTest {

bool fileCallsWriteReadOnlyFiles(const std::filesystem::path&)
{
    return false;
}

} // namespace OstrelTest

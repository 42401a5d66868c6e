#ifndef OSTREL_TESTS_FILEOPS_FILEOPSFIXTURE_H
#define OSTREL_TESTS_FILEOPS_FILEOPSFIXTURE_H

#include "support/ChannelFixture.h"
#include "support/TempFolder.h"

#include <cstddef>
#include <string>

namespace OstrelTest {

using FileOpsTest = ConnectedChannelTest;

// Bytes that differ from block to block, so that a misplaced block shows.
std::string patternedBytes(std::size_t count);

} // namespace OstrelTest

#endif

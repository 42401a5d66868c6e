#ifndef OSTREL_TESTS_SUPPORT_SPARSEFILE_H
#define OSTREL_TESTS_SUPPORT_SPARSEFILE_H

#include <cstdint>
#include <filesystem>

namespace OstrelTest {

// A file of `size` bytes that takes almost no disk space, made by the system's own means
// (not through the layer under test). Throws when the system cannot make it.
void makeSparseFile(const std::filesystem::path& path, std::uint64_t size);

} // namespace OstrelTest

#endif

#ifndef OSTREL_TESTS_FAULTS_FAULTFIXTURE_H
#define OSTREL_TESTS_FAULTS_FAULTFIXTURE_H

#include "support/ChannelFixture.h"
#include "support/SeededBytes.h"
#include "support/TempFolder.h"

#include <filesystem>
#include <map>
#include <string>

namespace OstrelTest {

using FaultTest = ConnectedChannelTest;

// Everything under a folder: each relative path (generic form) with the file's bytes, or
// "<directory>". Two snapshots show whether anything was created, changed or removed.
using FolderSnapshot = std::map<std::string, std::string>;
FolderSnapshot snapshotOf(const std::filesystem::path& root);
// The differences, one line each; empty when there are none. `allowed` is a relative path
// (generic form) whose changes are expected and not listed, or empty.
std::string changesBetween(const FolderSnapshot& before, const FolderSnapshot& after,
                           const std::string& allowed = std::string());

} // namespace OstrelTest

#endif

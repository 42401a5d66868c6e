#ifndef OSTREL_TESTS_FAULTS_FAULTFIXTURE_H
#define OSTREL_TESTS_FAULTS_FAULTFIXTURE_H

#include <OstrelLAN/NetChannel.h>
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace OstrelTest {

// A channel of the built module, connected to a fresh temporary folder.
class FaultTest : public ::testing::Test {
protected:
    void SetUp() override;

    TempFolder folder;
    std::unique_ptr<KelmOstrel::NetChannel> channel;
};

// The exception that `operation` throws; a test failure when it throws none.
template <typename Operation>
KelmOstrel::OstrelException failureOf(Operation operation)
{
    try {
        operation();
    } catch (const KelmOstrel::OstrelException& error) {
        return error;
    }
    ADD_FAILURE() << "the operation threw no OstrelException";
    return KelmOstrel::OstrelException(KelmOstrel::UNKNOWN_ERROR);
}

// Bytes that differ from block to block, so that a lost or misplaced block shows.
std::string seededBytes(std::size_t count, std::uint32_t seed = 1);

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

#ifndef OSTREL_TESTS_FILEOPS_FILEOPSFIXTURE_H
#define OSTREL_TESTS_FILEOPS_FILEOPSFIXTURE_H

#include <OstrelLAN/NetChannel.h>
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>

namespace OstrelTest {

// A channel of the built module, connected to a fresh temporary folder.
class FileOpsTest : public ::testing::Test {
protected:
    void SetUp() override;

    // The text of a relative name completed against the working directory, as the
    // channel's errors carry it.
    std::string completed(const std::string& relative) const;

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

// Bytes that differ from block to block, so that a misplaced block shows.
std::string patternedBytes(std::size_t count);

} // namespace OstrelTest

#endif

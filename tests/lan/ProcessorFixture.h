#ifndef OSTREL_TESTS_LAN_PROCESSORFIXTURE_H
#define OSTREL_TESTS_LAN_PROCESSORFIXTURE_H

#include "lan/LANNetChannelProcessor.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace OstrelTest {

// A bare processor connected to a fresh temporary folder, driven on the test thread. Its
// worker thread only waits: nothing is submitted to it, and Shutdown lets it destroy the
// processor.
class ProcessorFixture : public ::testing::Test {
protected:
    ProcessorFixture() : processor(new KelmOstrel::LANNetChannelProcessor(nullptr)) {}
    ~ProcessorFixture() override { processor->Shutdown(); }

    void SetUp() override { processor->OpenConnection(folder.uri(), nullptr, false); }

    TempFolder folder;
    KelmOstrel::LANNetChannelProcessor* processor;
};

} // namespace OstrelTest

#endif

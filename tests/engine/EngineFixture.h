#ifndef OSTREL_TESTS_ENGINE_ENGINEFIXTURE_H
#define OSTREL_TESTS_ENGINE_ENGINEFIXTURE_H

#include "ScriptedChannel.h"
#include "support/CaughtError.h"
#include "support/Latch.h"
#include "support/RecordingListener.h"

#include <OstrelLAN/NetChannel.h>
#include <Kelm/URI.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace OstrelTest {

// A channel over the scripted processor. Every test ends with the channel destroyed and its
// worker gone (the processor's destruction observed), so nothing outlives the test.
class EngineFixture : public ::testing::Test {
protected:
    EngineFixture() : channel(new ScriptedChannel), processor(&channel->scripted())
    {
        processor->destroyed = &processorDestroyed;
    }
    ~EngineFixture() override
    {
        destroyChannel();
        EXPECT_TRUE(processorDestroyed.wait()) << "the worker did not end";
    }

    void destroyChannel()
    {
        delete channel;
        channel = nullptr;
    }
    void connect() { channel->OpenConnection(Kelm::URI("file:///site/"), nullptr, false); }

    // A script step that holds the worker inside the operation until the test lets it go.
    static void holdUntil(Latch& release)
    {
        if (!release.wait())
            throw std::runtime_error("never released");
    }

    Latch processorDestroyed;
    RecordingListener listener;
    ScriptedChannel* channel;
    ScriptedProcessor* processor;
};

inline std::vector<int> events(std::initializer_list<int> kinds) { return std::vector<int>(kinds); }

} // namespace OstrelTest

#endif

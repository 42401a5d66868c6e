// Which requests the engine accepts, in which order it refuses, and what a refusal leaves.

#include "EngineFixture.h"
#include "RequestKindTable.h"

using namespace KelmOstrel;
using namespace OstrelTest;

namespace {

class AdmissionTest : public EngineFixture {};

TEST_F(AdmissionTest, OnlyTheFourConnectionAndPropertyRequestsRunWithoutAConnection)
{
    for (const RequestKindCase& kind : allRequestKinds()) {
        if (kind.name == std::string("OpenConnection"))
            continue; // it would connect; it is accepted below
        CallerOutputs outputs;
        const int executionsBefore = processor->executions;
        RecordingListener refused;
        if (kind.needsConnection) {
            OstrelException error = caughtError([&] { kind.call(*channel, outputs, &refused, false); });
            EXPECT_EQ(error.category, NOT_CONNECTED) << kind.name;
            EXPECT_EQ(processor->executions, executionsBefore) << kind.name << " ran";
            EXPECT_TRUE(refused.eventKinds().empty()) << kind.name << " was notified";
        } else {
            EXPECT_NO_THROW(kind.call(*channel, outputs, nullptr, false)) << kind.name;
            EXPECT_EQ(processor->executions, executionsBefore + 1) << kind.name;
        }
    }
    EXPECT_NO_THROW(connect());
}

TEST_F(AdmissionTest, ConnectionRefusalComesBeforeBusy)
{
    Latch running, release;
    processor->script = [&](ScriptedProcessor&, const std::string&) {
        running.open();
        holdUntil(release);
    };
    channel->CloseConnection(&listener, true);
    ASSERT_TRUE(running.wait());

    RecordingListener refused;
    PropertyList properties;
    EXPECT_EQ(caughtError([&] { channel->ChDir(Kelm::URI("file:///a/"), &refused, true); }).category, NOT_CONNECTED);
    EXPECT_EQ(caughtError([&] { channel->GetProperties(properties, &refused, false); }).category, BUSY);
    EXPECT_EQ(caughtError([&] { channel->GetProperties(properties, &refused, true); }).category, BUSY);

    release.open();
    ASSERT_TRUE(listener.waitForFinal());
    EXPECT_EQ(processor->executions, 1);
    EXPECT_TRUE(refused.eventKinds().empty());
    EXPECT_EQ(listener.eventKinds(), events({ChannelEventStarted, ChannelEventSucceeded}));
}

TEST_F(AdmissionTest, OpenConnectionWhileConnectedIsAlreadyConnectedEvenWhileBusy)
{
    connect();
    EXPECT_EQ(caughtError([&] { channel->OpenConnection(Kelm::URI("file:///b/"), nullptr, false); }).category,
              ALREADY_CONNECTED);

    Latch running, release;
    processor->script = [&](ScriptedProcessor&, const std::string&) {
        running.open();
        holdUntil(release);
    };
    PropertyList properties;
    channel->GetProperties(properties, &listener, true);
    ASSERT_TRUE(running.wait());
    EXPECT_EQ(caughtError([&] { channel->OpenConnection(Kelm::URI("file:///b/"), nullptr, true); }).category,
              ALREADY_CONNECTED);
    release.open();
    ASSERT_TRUE(listener.waitForFinal());
}

TEST_F(AdmissionTest, FailedOpenConnectionLeavesTheChannelUnconnected)
{
    processor->script = [](ScriptedProcessor&, const std::string&) { throw OstrelException(CONNECTION_FAILED); };
    EXPECT_EQ(caughtError([&] { connect(); }).category, CONNECTION_FAILED);
    processor->script = nullptr;
    EXPECT_EQ(caughtError([&] { channel->ChDir(Kelm::URI("file:///a/"), nullptr, false); }).category, NOT_CONNECTED);
    EXPECT_NO_THROW(connect());
    EXPECT_NO_THROW(channel->ChDir(Kelm::URI("file:///a/"), nullptr, false));
}

TEST_F(AdmissionTest, FailedCloseConnectionLeavesTheChannelConnected)
{
    connect();
    processor->script = [](ScriptedProcessor&, const std::string&) { throw OstrelException(IO_ERROR); };
    EXPECT_EQ(caughtError([&] { channel->CloseConnection(nullptr, false); }).category, IO_ERROR);
    processor->script = nullptr;
    EXPECT_NO_THROW(channel->ChDir(Kelm::URI("file:///a/"), nullptr, false));
    EXPECT_NO_THROW(channel->CloseConnection(nullptr, false));
    EXPECT_EQ(caughtError([&] { channel->ChDir(Kelm::URI("file:///a/"), nullptr, false); }).category, NOT_CONNECTED);
}

// The engine's own refusals say where they were raised.
TEST_F(AdmissionTest, RefusalsCarryTheirSourcePosition)
{
    OstrelException error = caughtError([&] { channel->ChDir(Kelm::URI("file:///a/"), nullptr, false); });
    ASSERT_NE(error.sourceFile, nullptr);
    EXPECT_NE(std::string(error.sourceFile).find("RequestProcessor.h"), std::string::npos) << error.sourceFile;
    EXPECT_GT(error.sourceLine, 0);
}

} // namespace

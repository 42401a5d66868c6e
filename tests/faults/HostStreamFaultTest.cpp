// A host's stream that fails, throws or runs out of memory in the middle of a transfer:
// the request ends with the category that says which, no destination is left, the source
// is untouched, and the channel goes on working.

#include "FaultFixture.h"
#include "support/FaultyStreams.h"
#include "support/RecordingListener.h"

#include <gtest/gtest.h>

#include <istream>
#include <new>
#include <ostream>
#include <sstream>
#include <string>

using namespace KelmOstrel;

namespace OstrelTest {
namespace {

constexpr std::size_t kSourceSize = 20000;

enum class Transfer { PutData, GetData };

struct StreamFaultCase {
    const char* behaviour;
    Transfer transfer;
    StreamFault fault;
    std::size_t limit;          // bytes the stream passes on before it misbehaves
    ErrorCategory category;
    const char* message;        // the channel's own text
    bool carriesAllocationText; // systemMessage is the allocation failure's own text
};

const StreamFaultCase kStreamFaultCases[] = {
    {"InputFailingAfterSomeBlocksIsStreamError", Transfer::PutData, StreamFault::Fails, 10000, STREAM_ERROR,
     "istream error. URI likely irrelevant.", false},
    {"InputThrowingAfterSomeBlocksIsUnknownError", Transfer::PutData, StreamFault::Throws, 10000, UNKNOWN_ERROR, "",
     false},
    {"InputThrowingBeforeItsFirstByteIsUnknownError", Transfer::PutData, StreamFault::Throws, 0, UNKNOWN_ERROR, "",
     false},
    {"InputThrowingWhenAskedItsSizeIsUnknownError", Transfer::PutData, StreamFault::ThrowsOnSeek, kSourceSize,
     UNKNOWN_ERROR, "", false},
    {"InputOutOfMemoryIsOutOfResources", Transfer::PutData, StreamFault::RunsOutOfMemory, 10000, OUT_OF_RESOURCES,
     "", true},
    {"OutputFailingAfterSomeBlocksIsStreamError", Transfer::GetData, StreamFault::Fails, 10000, STREAM_ERROR,
     "ostream error. URI likely irrelevant.", false},
    {"OutputThrowingAfterSomeBlocksIsUnknownError", Transfer::GetData, StreamFault::Throws, 10000, UNKNOWN_ERROR, "",
     false},
    {"OutputOutOfMemoryIsOutOfResources", Transfer::GetData, StreamFault::RunsOutOfMemory, 10000, OUT_OF_RESOURCES,
     "", true},
};

// Failures name the case, not its bytes.
void PrintTo(const StreamFaultCase& c, std::ostream* out)
{
    *out << c.behaviour;
}

class HostStreamFaultTest : public FaultTest, public ::testing::WithParamInterface<StreamFaultCase> {};

TEST_P(HostStreamFaultTest, EndsWithItsCategoryAndLeavesNoDestination)
{
    const StreamFaultCase& c = GetParam();
    const std::string source = seededBytes(kSourceSize);
    folder.writeFile("source.bin", source);
    const FolderSnapshot before = snapshotOf(folder.path());
    RecordingListener listener;

    OstrelException error(UNKNOWN_ERROR);
    std::string received;
    if (c.transfer == Transfer::PutData) {
        FaultyInput buffer(source, c.limit, c.fault);
        std::istream in(&buffer);
        if (c.fault != StreamFault::Fails)
            in.exceptions(std::ios::badbit);
        error = caughtError([&] { channel->PutData(in, Kelm::URI("put.bin"), false, &listener); });
    } else {
        FaultyOutput buffer(c.limit, c.fault);
        std::ostream out(&buffer);
        if (c.fault != StreamFault::Fails)
            out.exceptions(std::ios::badbit);
        error = caughtError([&] { channel->GetData(Kelm::URI("source.bin"), out, &listener); });
        received = buffer.received();
    }

    EXPECT_EQ(error.category, c.category) << errorCategoryName(error.category);
    EXPECT_EQ(error.message, c.message);
    if (c.carriesAllocationText) {
        EXPECT_EQ(error.systemMessage, std::bad_alloc().what());
    }
    const std::vector<int> events = listener.eventKinds();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), ChannelEventStarted);
    EXPECT_EQ(events.back(), ChannelEventFailed);
    const OstrelException stored = caughtError([&] { channel->ThrowLastError(); });
    EXPECT_EQ(stored.category, c.category);

    // Nothing created, nothing changed: a failed PutData leaves no destination and GetData
    // never writes to its source; the stream holds a prefix of the file, never other bytes.
    EXPECT_EQ(changesBetween(before, snapshotOf(folder.path())), "");
    EXPECT_EQ(source.compare(0, received.size(), received), 0) << "the stream received bytes that are not the file's";

    std::ostringstream copy;
    channel->GetData(Kelm::URI("source.bin"), copy);
    EXPECT_TRUE(copy.str() == source) << "the channel no longer copies correctly after the fault";
}

INSTANTIATE_TEST_SUITE_P(HostStreams, HostStreamFaultTest, ::testing::ValuesIn(kStreamFaultCases),
                         [](const ::testing::TestParamInfo<StreamFaultCase>& info) {
                             return std::string(info.param.behaviour);
                         });

} // namespace
} // namespace OstrelTest

// A source file that another program truncates or extends while the channel copies it:
// the transfer ends normally with exactly the bytes that were there to read, and neither
// crashes nor hangs. The change is made between two blocks, from the progress notification.

#include "FaultFixture.h"
#include "support/RecordingListener.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <ostream>
#include <string>

using namespace KelmOstrel;

namespace OstrelTest {
namespace {

constexpr std::size_t kSourceSize = 20000;

enum class Transfer { GetData, RemoteCopy };

struct ChangingSourceCase {
    const char* behaviour;
    Transfer transfer;
    int atProgress;          // the progress notification at which the file changes
    std::size_t truncateTo;  // new size, or kNoTruncation
    std::size_t append;      // bytes added at the end
    std::size_t copied;      // bytes the transfer then copies, of the file as it became
};

constexpr std::size_t kNoTruncation = static_cast<std::size_t>(-1);

// GetData reports before each read; RemoteCopy before each read and again before each write,
// so its third report comes after one block has been read and written.
const ChangingSourceCase kChangingSourceCases[] = {
    {"GetDataOfAFileTruncatedBehindTheReadKeepsWhatWasRead", Transfer::GetData, 2, 1000, 0, 4096},
    {"GetDataOfAFileTruncatedToNothingKeepsWhatWasRead", Transfer::GetData, 2, 0, 0, 4096},
    {"GetDataOfAFileTruncatedAheadOfTheReadStopsAtTheNewEnd", Transfer::GetData, 2, 6000, 0, 6000},
    {"GetDataOfAGrowingFileCopiesTheGrowth", Transfer::GetData, 2, kNoTruncation, 5000, kSourceSize + 5000},
    {"RemoteCopyOfAFileTruncatedBehindTheReadKeepsWhatWasRead", Transfer::RemoteCopy, 3, 1000, 0, 4096},
    {"RemoteCopyOfAFileTruncatedAheadOfTheReadStopsAtTheNewEnd", Transfer::RemoteCopy, 3, 10000, 0, 10000},
    {"RemoteCopyOfAGrowingFileCopiesTheGrowth", Transfer::RemoteCopy, 3, kNoTruncation, 5000, kSourceSize + 5000},
};

// Failures name the case, not its bytes.
void PrintTo(const ChangingSourceCase& c, std::ostream* out)
{
    *out << c.behaviour;
}

class ChangingSourceFaultTest : public FaultTest, public ::testing::WithParamInterface<ChangingSourceCase> {};

TEST_P(ChangingSourceFaultTest, EndsCleanlyWithWhatWasThereToRead)
{
    const ChangingSourceCase& c = GetParam();
    const std::string original = seededBytes(kSourceSize);
    const std::string growth = seededBytes(c.append, 2);
    folder.writeFile("source.bin", original);
    const std::filesystem::path sourcePath = folder.path("source.bin");

    int progressSeen = 0;
    RecordingListener listener;
    listener.onNotify = [&](NetChannel*, int event) {
        if (event != ChannelEventProgress || ++progressSeen != c.atProgress)
            return;
        if (c.truncateTo != kNoTruncation)
            std::filesystem::resize_file(sourcePath, c.truncateTo);
        if (c.append > 0) {
            std::ofstream out(sourcePath, std::ios::binary | std::ios::app);
            out.write(growth.data(), static_cast<std::streamsize>(growth.size()));
        }
    };

    std::string copied;
    if (c.transfer == Transfer::GetData) {
        std::ostringstream out;
        channel->GetData(Kelm::URI("source.bin"), out, &listener);
        copied = out.str();
    } else {
        channel->RemoteCopy(Kelm::URI("source.bin"), Kelm::URI("copy.bin"), &listener);
        copied = folder.readFile("copy.bin");
    }

    ASSERT_GE(progressSeen, c.atProgress) << "the file was never changed";
    const std::string expected = (original + growth).substr(0, c.copied);
    EXPECT_EQ(copied.size(), expected.size());
    EXPECT_TRUE(copied == expected) << "the copy holds other bytes than the file had";
    const std::vector<int> events = listener.eventKinds();
    EXPECT_EQ(events.front(), ChannelEventStarted);
    EXPECT_EQ(events.back(), ChannelEventSucceeded);
}

INSTANTIATE_TEST_SUITE_P(ChangingSources, ChangingSourceFaultTest, ::testing::ValuesIn(kChangingSourceCases),
                         [](const ::testing::TestParamInfo<ChangingSourceCase>& info) {
                             return std::string(info.param.behaviour);
                         });

} // namespace
} // namespace OstrelTest

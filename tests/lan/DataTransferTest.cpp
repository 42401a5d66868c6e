/*
 * Runs GetData, PutData and RemoteCopy on a channel against a temporary folder and checks the
 * bytes that arrive, the progress reports, the error raised and what is left on disk. The
 * parameterized suites go through runTransfer, which gives the three transfers one shape; the
 * other tests mostly call the channel directly, with streams that fail, throw or cannot seek.
 * Sizes are chosen around a block of 4096 bytes, so a different block size would change the
 * expected reports and the points of failure. Failures are caught as OstrelException and compared
 * by category, message and URI. Tests that depend on share modes, enforced read-only files or
 * renaming an open file skip themselves where the system lacks them.
 */
#include "FileFixtures.h"
#include "FileOpsFixture.h"
#include "TestStreams.h"
#include "support/FaultyStreams.h"
#include "support/RecordingListener.h"

#include <cstdint>
#include <functional>
#include <sstream>
#include <utility>
#include <vector>

using namespace KelmOstrel;

namespace OstrelTest {
namespace {

using Progress = std::vector<std::pair<double, double>>;

using DataTransferTest = FileOpsTest;

// Selects the transfer in the parameterized suites. A new value also needs a case in transferName
// and in runTransfer, and an entry in the lists of values that the suites are instantiated with.
enum class Transfer { GetData, PutData, RemoteCopy };

const char* transferName(Transfer transfer)
{
    switch (transfer) {
    case Transfer::GetData: return "GetData";
    case Transfer::PutData: return "PutData";
    case Transfer::RemoteCopy: return "RemoteCopy";
    }
    // Reached only by a value outside the enumerators. The names returned above also become parts
    // of test names, so they must stay alphanumeric, which this fallback is not.
    return "?";
}

// Moves `content` with one transfer: GetData reads source.bin, PutData writes
// destination.bin from the content, RemoteCopy copies source.bin to destination.bin.
// Returns what arrived.
std::string runTransfer(NetChannel& channel, TempFolder& folder, Transfer transfer, const std::string& content,
                        NetChannelListener* listener)
{
    // The result comes from the receiving side: the output stream for GetData, the file on disk
    // for the other two. When the transfer throws, the exception passes through and nothing is
    // read back, so callers that expect a failure inspect the folder themselves.
    switch (transfer) {
    case Transfer::GetData: {
        folder.writeFile("source.bin", content);
        std::ostringstream out;
        channel.GetData(Kelm::URI("source.bin"), out, listener);
        return out.str();
    }
    case Transfer::PutData: {
        std::istringstream in(content);
        // The false asks for a plain write that may replace an existing file; with true, an
        // existing destination is refused, as ExclusivePutDataCreatesOnlyANewFile shows.
        channel.PutData(in, Kelm::URI("destination.bin"), false, listener);
        return folder.readFile("destination.bin");
    }
    case Transfer::RemoteCopy:
        folder.writeFile("source.bin", content);
        channel.RemoteCopy(Kelm::URI("source.bin"), Kelm::URI("destination.bin"), listener);
        return folder.readFile("destination.bin");
    }
    return {};
}

// One transfer of `size` bytes and the exact reports it must give, in order, each a pair of the
// amount done and the total.
struct ProgressCase {
    Transfer transfer;
    std::size_t size;
    Progress expected;
};

// googletest finds this overload by argument-dependent lookup and uses it to describe a failing
// parameter; without it the struct would be printed as raw bytes. It therefore has to stay in the
// namespace of ProgressCase.
void PrintTo(const ProgressCase& c, std::ostream* out)
{
    *out << transferName(c.transfer) << " of " << c.size << " bytes";
}

class TransferProgressTest : public FileOpsTest, public ::testing::WithParamInterface<ProgressCase> {
};

// One report before every block, and in RemoteCopy one more between a block's read and its write.
TEST_P(TransferProgressTest, ReportsBeforeEveryBlock)
{
    const ProgressCase& c = GetParam();
    RecordingListener listener;
    const std::string content = seededBytes(c.size);
    EXPECT_EQ(runTransfer(*channel, folder, c.transfer, content, &listener), content);
    EXPECT_EQ(listener.progress(), c.expected);
}

// RemoteCopy counts each byte twice, once read and once written: 10 bytes give a total of 20, with
// reports at 0, at 10 between read and write, and at 20 before the read that finds the end.
// GetData also reports before that last empty read, hence {10, 10}. PutData of 10 bytes reports
// once, because the short read already puts the input stream at its end; 4096 bytes fill the block
// exactly, the end is not yet seen, and a second report follows.
INSTANTIATE_TEST_SUITE_P(
    Sizes, TransferProgressTest,
    ::testing::Values(ProgressCase{Transfer::GetData, 0, {{0, 0}}},
                      ProgressCase{Transfer::GetData, 10, {{0, 10}, {10, 10}}},
                      ProgressCase{Transfer::GetData, 4096, {{0, 4096}, {4096, 4096}}},
                      ProgressCase{Transfer::PutData, 0, {{0, 0}}},
                      ProgressCase{Transfer::PutData, 10, {{0, 10}}},
                      ProgressCase{Transfer::PutData, 4096, {{0, 4096}, {4096, 4096}}},
                      ProgressCase{Transfer::RemoteCopy, 0, {{0, 0}}},
                      ProgressCase{Transfer::RemoteCopy, 10, {{0, 20}, {10, 20}, {20, 20}}},
                      ProgressCase{Transfer::RemoteCopy, 4096, {{0, 8192}, {4096, 8192}, {8192, 8192}}}),
    [](const ::testing::TestParamInfo<ProgressCase>& info) {
        // googletest wants these names unique and made of letters, digits and underscores only.
        // Transfer and size together give that, for example GetDataOf10Bytes; two cases with the
        // same pair would clash.
        return std::string(transferName(info.param.transfer)) + "Of" + std::to_string(info.param.size) + "Bytes";
    });

class TransferContentTest : public FileOpsTest, public ::testing::WithParamInterface<Transfer> {
};

TEST_P(TransferContentTest, CopiesEveryByteOverSeveralBlocksWithAShortLastOne)
{
    // 12411 bytes: three full blocks and a last one of 123, so a transfer that dropped the short
    // block or padded it to 4096 would fail the comparison.
    const std::string content = seededBytes(3 * 4096 + 123);
    EXPECT_EQ(runTransfer(*channel, folder, GetParam(), content, nullptr), content);
}

// Aborted from the listener at the second report: deterministic, and the transfer has
// written a block by then.
TEST_P(TransferContentTest, AbortMidTransferLeavesNoDestination)
{
    const Transfer transfer = GetParam();
    folder.writeFile("destination.bin", "an older file of that name");
    RecordingListener listener;
    int reports = 0;
    // The event is tested before the counter is raised, so other notifications do not count, and
    // Abort is called once, at exactly the second progress report. For GetData and PutData that
    // report comes before the second block; for RemoteCopy it falls between the first block's read
    // and its write.
    listener.onNotify = [&](NetChannel* ch, int event) {
        if (event == ChannelEventProgress && ++reports == 2)
            ch->Abort();
    };
    // Five blocks leave plenty still to move after the second report, so the abort cannot coincide
    // with the natural end of the transfer.
    const std::string content = seededBytes(5 * 4096);

    const OstrelException error = caughtError([&] { runTransfer(*channel, folder, transfer, content, &listener); });

    EXPECT_EQ(error.category, ABORTED);
    EXPECT_EQ(listener.eventKinds().back(), ChannelEventFailed);
    // GetData writes to a stream and has no business with destination.bin, so the older file must
    // survive. The other two have opened it as their destination, and its old content is not
    // brought back: the file must be gone.
    if (transfer == Transfer::GetData)
        EXPECT_EQ(folder.readFile("destination.bin"), "an older file of that name");
    else
        EXPECT_FALSE(folder.exists("destination.bin"));
}

INSTANTIATE_TEST_SUITE_P(Transfers, TransferContentTest,
                         ::testing::Values(Transfer::GetData, Transfer::PutData, Transfer::RemoteCopy),
                         [](const ::testing::TestParamInfo<Transfer>& info) {
                             return std::string(transferName(info.param));
                         });

// A transfer replaces an existing destination with exactly the new content.
TEST_F(DataTransferTest, PutDataAndRemoteCopyReplaceALongerExistingDestination)
{
    for (Transfer transfer : {Transfer::PutData, Transfer::RemoteCopy}) {
        SCOPED_TRACE(transferName(transfer));
        // 20000 bytes against the five of "short": if the destination were opened without being
        // emptied, the old tail would remain behind the new content and the comparison would fail.
        folder.writeFile("destination.bin", seededBytes(20000));
        EXPECT_EQ(runTransfer(*channel, folder, transfer, "short", nullptr), "short");
    }
}

TEST_F(DataTransferTest, GetDataStopsAtAnOutputThatFailsAndSaysSo)
{
    const std::size_t size = 3 * 4096 + 100;
    folder.writeFile("source.bin", seededBytes(size));
    // `accepted` is how many bytes the output takes before it fails. The size is 12388, so 5000
    // lies in the second block, and 12338 lies in the last one, which holds only 100 bytes.
    const struct {
        const char* description;
        std::size_t accepted;
    } cases[] = {{"already failed", 0}, {"fails in the second block", 5000}, {"fails in the last block", size - 50}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        FaultyOutput buffer(c.accepted, StreamFault::Fails);
        std::ostream out(&buffer);
        if (c.accepted == 0)
            out.setstate(std::ios::failbit);
        RecordingListener listener;

        const OstrelException error = caughtError([&] { channel->GetData(Kelm::URI("source.bin"), out, &listener); });

        EXPECT_EQ(error.category, STREAM_ERROR);
        EXPECT_EQ(error.message, "ostream error. URI likely irrelevant.");
        EXPECT_EQ(error.uri.ToString(false), completed("source.bin"));
        // Reports come before each block, so their number tells how many blocks were begun: 0 /
        // 4096 + 1 = 1, 5000 / 4096 + 1 = 2 and 12338 / 4096 + 1 = 4. One more would mean that the
        // transfer read on after the output had failed.
        EXPECT_EQ(listener.progress().size(), c.accepted / 4096 + 1) << "no block is read after the failure";
        EXPECT_EQ(buffer.received(), seededBytes(size).substr(0, c.accepted));
    }
}

TEST_F(DataTransferTest, PutDataFromAStreamWithNothingToGiveTouchesNoFile)
{
    const struct {
        const char* description;
        std::ios::iostate state;
        const char* message;
    } cases[] = {
        {"failed", std::ios::failbit, "istream error before operation. URI likely irrelevant."},
        {"bad", std::ios::badbit, "istream error before operation. URI likely irrelevant."},
        {"at its end", std::ios::eofbit, "istream at eof before operation. URI likely irrelevant."},
    };
    folder.writeFile("existing.bin", "keep me");
    for (const auto& c : cases) {
        // Each state is tried on both names because the two show different damage: an early open
        // would empty existing.bin, or create new.bin.
        for (const char* name : {"existing.bin", "new.bin"}) {
            SCOPED_TRACE(std::string(c.description) + " onto " + name);
            std::istringstream in("data");
            // The state alone decides: "data" is still unread in all three cases, and the transfer
            // must refuse nevertheless.
            in.setstate(c.state);
            const OstrelException error = caughtError([&] { channel->PutData(in, Kelm::URI(name), false); });
            EXPECT_EQ(error.category, STREAM_ERROR);
            EXPECT_EQ(error.message, c.message);
            EXPECT_EQ(error.uri.ToString(false), name) << "judged before the URI is resolved";
        }
    }
    EXPECT_EQ(folder.readFile("existing.bin"), "keep me");
    EXPECT_FALSE(folder.exists("new.bin"));
}

// Also after its last byte: a stream that ends in failure has not delivered a whole copy.
TEST_F(DataTransferTest, PutDataFromAStreamThatFailsLeavesNoDestination)
{
    const std::size_t size = 3 * 4096;
    // 5000 bytes break off inside the second block. The full 12288 are exactly three blocks, so
    // every byte has arrived before the failure shows, and only a check of the stream's state
    // after the last read can tell this from a normal end.
    for (std::size_t delivered : {std::size_t(5000), size}) {
        SCOPED_TRACE(delivered);
        folder.writeFile("destination.bin", "an older file of that name");
        LimitedInput buffer(seededBytes(size), delivered, AtLimit::Fail);
        std::istream in(&buffer);

        const OstrelException error =
            caughtError([&] { channel->PutData(in, Kelm::URI("destination.bin"), false); });

        EXPECT_EQ(error.category, STREAM_ERROR);
        EXPECT_EQ(error.message, "istream error. URI likely irrelevant.");
        EXPECT_EQ(error.uri.ToString(false), completed("destination.bin"));
        EXPECT_FALSE(folder.exists("destination.bin"));
    }
}

// The host's own exception leaves the transfer like any failure; the engine classifies it.
TEST_F(DataTransferTest, AHostStreamThatThrowsEndsTheTransferAndLeavesNoDestination)
{
    folder.writeFile("source.bin", seededBytes(3 * 4096));
    {
        LimitedInput buffer(seededBytes(3 * 4096), 5000, AtLimit::Fail);
        std::istream in(&buffer);
        // With badbit in its exception mask the stream throws out of the read instead of merely
        // recording the failure. That is why the category is UNKNOWN_ERROR here, while the same
        // buffer without the mask gives STREAM_ERROR in the test above.
        in.exceptions(std::ios::badbit);
        const OstrelException error = caughtError([&] { channel->PutData(in, Kelm::URI("destination.bin"), false); });
        EXPECT_EQ(error.category, UNKNOWN_ERROR);
        EXPECT_FALSE(folder.exists("destination.bin"));
    }
    {
        FaultyOutput buffer(5000, StreamFault::Fails);
        std::ostream out(&buffer);
        out.exceptions(std::ios::badbit);
        const OstrelException error = caughtError([&] { channel->GetData(Kelm::URI("source.bin"), out); });
        EXPECT_EQ(error.category, UNKNOWN_ERROR);
        // What the host's output took before the failure stays there: a stream cannot be rolled
        // back, unlike a destination file, which is deleted.
        EXPECT_EQ(buffer.received(), seededBytes(3 * 4096).substr(0, 5000));
    }
}

TEST_F(DataTransferTest, PutDataFromAStreamThatCannotTellItsPositionCopiesEverythingWithAnUnknownTotal)
{
    const std::string content = seededBytes(4096 + 17);
    LimitedInput buffer(content, content.size(), AtLimit::End);
    std::istream in(&buffer);
    RecordingListener listener;

    channel->PutData(in, Kelm::URI("destination.bin"), false, &listener);

    EXPECT_EQ(folder.readFile("destination.bin"), content);
    // A total of -1 stands for unknown. The content is 4113 bytes, so there is one report before
    // the full block and one before the remaining 17; the short read then ends the transfer
    // without a third.
    EXPECT_EQ(listener.progress(), (Progress{{0, -1}, {4096, -1}}));
}

// Left at its end, the stream would give nothing and an empty file would pass for a copy.
TEST_F(DataTransferTest, PutDataFromAStreamThatCannotSeekBackFailsAndLeavesNoDestination)
{
    OneWaySeekingInput buffer("0123456789");
    std::istream in(&buffer);

    const OstrelException error = caughtError([&] { channel->PutData(in, Kelm::URI("destination.bin"), false); });

    EXPECT_EQ(error.category, STREAM_ERROR);
    EXPECT_EQ(error.message, "istream error. URI likely irrelevant.");
    EXPECT_FALSE(folder.exists("destination.bin"));
}

TEST_F(DataTransferTest, PutDataFromAStreamPositionedInsideItsDataCopiesTheRest)
{
    std::istringstream in("0123456789");
    in.seekg(4);
    RecordingListener listener;

    channel->PutData(in, Kelm::URI("destination.bin"), false, &listener);

    EXPECT_EQ(folder.readFile("destination.bin"), "456789");
    // The total counts from the stream's position, not from its beginning: 10 - 4 = 6. All six
    // bytes fit in one block, which gives a single report.
    EXPECT_EQ(listener.progress(), (Progress{{0, 6}}));
    EXPECT_TRUE(in.eof()) << "the stream is left at its end";
    // Asks for bad() and not fail(), since a read that comes up short sets failbit together with
    // eofbit even when nothing went wrong.
    EXPECT_FALSE(in.bad());
}

TEST_F(DataTransferTest, ExclusivePutDataCreatesOnlyANewFile)
{
    folder.writeFile("existing.bin", "keep me");
    std::istringstream first("new");
    channel->PutData(first, Kelm::URI("fresh.bin"), true);
    EXPECT_EQ(folder.readFile("fresh.bin"), "new");

    std::istringstream second("new");
    const OstrelException error = caughtError([&] { channel->PutData(second, Kelm::URI("existing.bin"), true); });
    EXPECT_EQ(error.category, ALREADY_EXISTS);
    EXPECT_EQ(error.protocolErrorCode, 80);
    EXPECT_EQ(error.message, "Path was: " + completed("existing.bin"));
    EXPECT_EQ(folder.readFile("existing.bin"), "keep me");
}

TEST_F(DataTransferTest, TransfersOntoAReadOnlyFileAreRefusedAndLeaveIt)
{
    folder.writeFile("source.bin", "new content");
    folder.writeFile("locked.bin", "keep me");
    setReadOnly(folder.path("locked.bin"), true);
    const std::function<void()> transfers[] = {
        [&] {
            std::istringstream in("new content");
            channel->PutData(in, Kelm::URI("locked.bin"), false);
        },
        [&] { channel->RemoteCopy(Kelm::URI("source.bin"), Kelm::URI("locked.bin")); },
    };
    // A refused transfer goes through the catch and on to the next one. Only a transfer that
    // returned normally gets past the try block, and then either the system does not enforce
    // read-only files, which skips the rest of the test, or the write is a real failure. The error
    // must name the destination for RemoteCopy too, not its source.
    for (const auto& transfer : transfers) {
        try {
            transfer();
        } catch (const OstrelException& error) {
            EXPECT_EQ(error.category, PERMISSION_DENIED);
            EXPECT_EQ(error.protocolErrorCode, 5);
            EXPECT_EQ(error.uri.ToString(false), completed("locked.bin"));
            continue;
        }
        if (!readOnlyIsEnforced(folder.path("locked.bin")))
            GTEST_SKIP() << "this system lets this user write read-only files (root under Wine); the refusal is "
                            "checked on Linux as an unprivileged user with the other refusals of access";
        ADD_FAILURE() << "a read-only file was written";
    }
    EXPECT_EQ(folder.readFile("locked.bin"), "keep me");
    EXPECT_TRUE(isReadOnly(folder.path("locked.bin")));
}

TEST_F(DataTransferTest, TransfersOfADirectoryAreNotAFile)
{
    folder.makeDirectory("folder");
    folder.writeFile("source.bin", "x");
    std::ostringstream out;
    std::istringstream in("x");
    // The directory stands once as the source and once as the destination for each direction that
    // allows it, and the error must name it in either role. The last transfer also shows that a
    // refused source creates no copy.bin.
    const std::function<void()> transfers[] = {
        [&] { channel->GetData(Kelm::URI("folder"), out); },
        [&] { channel->PutData(in, Kelm::URI("folder"), false); },
        [&] { channel->RemoteCopy(Kelm::URI("source.bin"), Kelm::URI("folder")); },
        [&] { channel->RemoteCopy(Kelm::URI("folder"), Kelm::URI("copy.bin")); },
    };
    for (const auto& transfer : transfers) {
        const OstrelException error = caughtError(transfer);
        EXPECT_EQ(error.category, NOT_A_FILE);
        EXPECT_EQ(error.uri.ToString(false), completed("folder"));
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder.path("folder")));
    EXPECT_FALSE(folder.exists("copy.bin"));
}

// The sharing violation (32) is not in the error map.
TEST_F(DataTransferTest, AFileOpenedElsewhereWithoutSharingIsAnUnknownError)
{
    folder.writeFile("busy.bin", "x");
    UnsharedOpen elsewhere(folder.path("busy.bin"));
    // Without share modes the exclusive open has no effect on others, and GetData would simply
    // succeed.
    if (!elsewhere.held())
        GTEST_SKIP() << "this system has no share modes";
    std::ostringstream out;
    const OstrelException error = caughtError([&] { channel->GetData(Kelm::URI("busy.bin"), out); });
    EXPECT_EQ(error.category, UNKNOWN_ERROR);
    EXPECT_EQ(error.protocolErrorCode, 32);
    EXPECT_EQ(error.message, "Path was: " + completed("busy.bin"));
}

// A file that another program holds open without delete sharing can still be written, but a
// failed transfer cannot delete it, and says which file it left incomplete.
TEST_F(DataTransferTest, AFileHeldOpenWithoutDeleteSharingIsReplacedOrNamedWhenLeftIncomplete)
{
    folder.writeFile("held.bin", "an older file");
    OpenWithoutDeleteSharing elsewhere(folder.path("held.bin"));
    if (!elsewhere.held())
        GTEST_SKIP() << "this system has no share modes";
    std::istringstream whole("replaced");
    channel->PutData(whole, Kelm::URI("held.bin"), false);
    EXPECT_EQ(folder.readFile("held.bin"), "replaced");

    LimitedInput buffer(seededBytes(3 * 4096), 5000, AtLimit::Fail);
    std::istream failing(&buffer);
    const OstrelException error = caughtError([&] { channel->PutData(failing, Kelm::URI("held.bin"), false); });

    EXPECT_EQ(error.category, STREAM_ERROR);
    EXPECT_EQ(error.message, "istream error. URI likely irrelevant. The incomplete destination could not be deleted: "
                                 + completed("held.bin"));
    const std::string left = folder.readFile("held.bin");
    // The first block was written whole; 904 bytes of the second were delivered before the stream
    // failed. The test leaves open whether those reached the file, so it asks for at least 4096
    // bytes and then compares whatever is there with the beginning of the content.
    EXPECT_GE(left.size(), 4096u);
    EXPECT_TRUE(left == seededBytes(3 * 4096).substr(0, left.size())) << "the file left is not the part written";
}

// Holds the order of the opens: the source has to be found before the destination is touched. The
// other way round, the missing source would be noticed only after existing.bin had been emptied or
// new.bin created.
TEST_F(DataTransferTest, RemoteCopyFromAMissingSourceNeitherCreatesNorTruncatesTheDestination)
{
    folder.writeFile("existing.bin", "keep me");
    for (const char* destination : {"existing.bin", "new.bin"}) {
        SCOPED_TRACE(destination);
        const OstrelException error =
            caughtError([&] { channel->RemoteCopy(Kelm::URI("missing.bin"), Kelm::URI(destination)); });
        EXPECT_EQ(error.category, NOT_FOUND);
        EXPECT_EQ(error.uri.ToString(false), completed("missing.bin"));
    }
    EXPECT_EQ(folder.readFile("existing.bin"), "keep me");
    EXPECT_FALSE(folder.exists("new.bin"));
}

// Opening the destination for writing would empty the source before it is read.
TEST_F(DataTransferTest, RemoteCopyOfAFileOntoItselfIsRefusedWhateverTheSpelling)
{
    folder.makeDirectory("sub");
    const std::string content = seededBytes(5000);
    folder.writeFile("a.bin", content);
    // A hard link is a second name for the same file, so no comparison of paths, however well
    // normalized, can catch it; the two files themselves have to be compared.
    std::filesystem::create_hard_link(folder.path("a.bin"), folder.path("link.bin"));
    std::vector<std::string> spellings = {"a.bin", "./a.bin", "sub/../a.bin", "link.bin"};
    if (namesIgnoreCase())
        spellings.push_back("A.BIN");

    for (const std::string& spelling : spellings) {
        SCOPED_TRACE(spelling);
        const OstrelException error = caughtError([&] { channel->RemoteCopy(Kelm::URI("a.bin"), Kelm::URI(spelling)); });
        EXPECT_EQ(error.category, INVALID_ARGUMENT);
        EXPECT_EQ(error.message, "Source and destination are the same file.");
        // Checked in every round, because a single copy that slipped through would empty a.bin and
        // spoil the spellings that follow.
        EXPECT_EQ(folder.readFile("a.bin"), content);
    }
}

// The destination path may come to name something else while the transfer runs; only
// the file that the transfer itself wrote may be deleted when it fails.
TEST_F(DataTransferTest, AFailedTransferLeavesAFileThatReplacedItsDestination)
{
    RecordingListener listener;
    bool replaced = false;
    int reports = 0;
    listener.onNotify = [&](NetChannel* ch, int event) {
        // Acts once, at the second progress report, when the destination is open and holds the
        // first block. Later reports return here, so the replacement is not itself renamed.
        if (event != ChannelEventProgress || ++reports != 2)
            return;
        std::error_code error;
        // The error_code overload keeps a refused rename from throwing out of the callback.
        // `replaced` then stays false, the transfer is aborted all the same, and the test checks
        // the category before it skips.
        std::filesystem::rename(folder.path("destination.bin"), folder.path("moved-away.bin"), error);
        if (!error) {
            folder.writeFile("destination.bin", "someone else's file");
            replaced = true;
        }
        ch->Abort();
    };
    std::istringstream in(seededBytes(5 * 4096));

    const OstrelException error =
        caughtError([&] { channel->PutData(in, Kelm::URI("destination.bin"), false, &listener); });

    EXPECT_EQ(error.category, ABORTED);
    if (!replaced)
        GTEST_SKIP() << "this system does not let a file that is open for writing be renamed";
    // The path now leads to a file that the transfer did not write, so cleaning up by path alone
    // would delete it. What becomes of moved-away.bin is not checked.
    EXPECT_EQ(folder.readFile("destination.bin"), "someone else's file");
}

} // namespace
} // namespace OstrelTest

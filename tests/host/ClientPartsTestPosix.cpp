// The client's parts where only POSIX shows them: names that are bytes, a small file system,
// a folder opened for reading, a folder held by its descriptor, and signals.

#include "ClientPartsFixture.h"

#include "host/system/Interruption.h"
#include "host/LocalFiles.h"
#include "host/system/LocalReadBuffer.h"

#include "support/CaughtError.h"
#include "support/ReadOnly.h"
#include "support/UnprivilegedChild.h"

#include <Kelm/Transcoder.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <istream>
#include <set>
#include <string>
#include <vector>

namespace OstrelClientTest {

const int kNoSpaceCode = ENOSPC;
const int kNoFolderCode = ENOENT;

std::vector<std::filesystem::path> pipesAndDevicesIn(const TempFolder& folder)
{
    std::vector<std::filesystem::path> destinations;
    EXPECT_EQ(::mkfifo(folder.path("fifo").c_str(), 0644), 0) << std::strerror(errno);
    destinations.push_back(folder.path("fifo"));
    if (madeLink("/dev/null", folder.path("to-null"), false))
        destinations.push_back(folder.path("to-null"));
    return destinations;
}

namespace {

// A name the channel listed as text must reach the very bytes that the folder holds,
// also where they are not valid UTF-8.
TEST(ClientLocalPath, ListedNamesBecomeTheFoldersOwnBytes)
{
    const std::string names[] = {"plain.txt", "caf\xC3\xA9", "\xF0\x9F\x98\x80", "bad\xE9" "byte", "\xFF\xFE"};
    for (const std::string& bytes : names) {
        const std::string listed = Kelm::Transcoder::asUTF8(Kelm::Transcoder::asUTF16(bytes));
        EXPECT_EQ(localPath(listed).native(), bytes);
    }
}

TEST(ClientLocalOutput, AFailedWriteIsReportedWithTheSystemsReason)
{
    OstrelTest::TempFolder folder;
    folder.makeDirectory("small");
    OSTREL_EXPECT_CHILD_PASSED(OstrelTest::runInChild([&](OstrelTest::ChildReport& report) {
        if (!OstrelTest::enterPrivateMountNamespace())
            return report.skip("this process may make no mount namespace of its own");
        const std::string small = OstrelTest::TempFolder::utf8(folder.path("small"));
        if (::mount("ostrel-small", small.c_str(), "tmpfs", 0, "size=64k") != 0)
            return report.skip(std::string("cannot mount a size-limited tmpfs: ") + std::strerror(errno));
        folder.writeFile("small/got.txt", "what was there before");
        {
            LocalOutput output(folder.path("small/got.txt"));
            output.stream() << std::string(200000, 'x');
            KelmOstrel::OstrelException caught = OstrelTest::caughtError([&] { output.commit(); });
            report.expect(caught.category == KelmOstrel::NO_SPACE, "not NO_SPACE: " + errorLine(caught));
            report.expect(caught.protocolErrorCode == ENOSPC, "not the code ENOSPC: " + errorLine(caught));
            report.expect(caught.systemMessage == std::strerror(ENOSPC), "not the system's text: " + errorLine(caught));
        }
        report.expect(folder.readFile("small/got.txt") == "what was there before", "the old file changed");
        report.expect(namesIn(folder.path("small")) == std::set<std::string>{"got.txt"}, "the partial file stayed");
        ::umount2(small.c_str(), MNT_DETACH);
    }));
}

TEST(ClientLocalReadBuffer, AFailedReadFailsTheStreamInsteadOfEndingItAndKeepsTheReason)
{
    // A folder opens for reading on POSIX; its first read fails.
    TempFolder folder;
    LocalReadBuffer buffer;
    ASSERT_TRUE(buffer.open(folder.path()));
    std::istream in(&buffer);
    char block[16];
    in.read(block, sizeof block);
    EXPECT_TRUE(in.bad());
    EXPECT_FALSE(in.eof());
    EXPECT_EQ(buffer.failure().code, EISDIR);
    EXPECT_EQ(buffer.failure().category, KelmOstrel::NOT_A_FILE);
}

// A walk may reach the objects through a folder it holds open; the messages still name
// them as the user does.
TEST_F(ClientFileSteps, MessagesShowTheUsersNamesOfObjectsReachedThroughAHeldFolder)
{
    const int held = ::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0) << std::strerror(errno);
    const std::string through = "file:///proc/self/fd/" + std::to_string(held) + "/";
    TransferNames names("dest.bin");
    names.source = "file:///the/users/src.bin";
    names.destination = "file:///the/users/dest.bin";

    channel->onProgress = [&](int notification) {
        if (notification == 1)
            std::ofstream(folder.path("src.bin"), std::ios::binary | std::ios::app) << "more";
    };
    OstrelException caught = OstrelTest::caughtError(
        [&] { copyFile(*session, Kelm::URI(through + "src.bin"), Kelm::URI(through + "dest.bin"), names); });
    EXPECT_EQ(errorLine(caught), "ostrel: IN_USE: file:///the/users/src.bin changed while it was copied");
    channel->onProgress = nullptr;

    channel->after = onceAt("Rename", 1, false, [&] { folder.writeFile("dest.bin", "theirs"); });
    caught = OstrelTest::caughtError(
        [&] { copyFile(*session, Kelm::URI(through + "src.bin"), Kelm::URI(through + "dest.bin"), names); });
    ASSERT_EQ(partials().size(), 1u);
    EXPECT_EQ(caught.message, "something else took the name file:///the/users/dest.bin while it was replaced; the "
                              "new version is kept at file:///the/users/" + partials()[0]);

    folder.writeFile("dest.bin", kOld);
    OstrelTest::setReadOnly(folder.path("dest.bin"), true);
    caught = OstrelTest::caughtError(
        [&] { putFile(*session, folder.path("src.bin"), Kelm::URI(through + "dest.bin"), false, names); });
    EXPECT_EQ(errorLine(caught), "ostrel: PERMISSION_DENIED: not replacing file:///the/users/dest.bin: it is read-only");
    OstrelTest::setReadOnly(folder.path("dest.bin"), false);
    ::close(held);
}

} // namespace

} // namespace OstrelClientTest

// The handlers as installed: each signal reaches them, and one that the program was started
// with ignored (nohup) stays ignored.
TEST(ClientInterruption, TheSignalsReachTheHandlerUnlessStartedIgnored)
{
    using OstrelClient::Interruption;
    const int signals[] = {SIGINT, SIGHUP, SIGTERM, SIGPIPE};
    for (int number : signals) {
        EXPECT_EXIT(
            {
                Interruption::install();
                Interruption::AbortableScope operation;
                ::raise(number);
                std::_Exit(Interruption::requested() ? Interruption::exitCode() : 1);
            },
            testing::ExitedWithCode(128 + number), "")
            << number;
    }
    EXPECT_EXIT(
        {
            std::signal(SIGHUP, SIG_IGN);
            Interruption::install();
            ::raise(SIGHUP);
            std::_Exit(5);
        },
        testing::ExitedWithCode(5), "");
}

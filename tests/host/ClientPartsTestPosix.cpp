// The client's parts where only POSIX shows them: names that are bytes, a small file system,
// a folder opened for reading, a folder held by its descriptor, and signals.

#include "ClientPartsFixture.h"

#include "host/system/Interruption.h"
#include "host/LocalFiles.h"
#include "host/system/HeldPathPosix.h"
#include "host/system/LocalReadBuffer.h"
#include "host/system/LocalView.h"

#include "support/CaughtError.h"
#include "support/ReadOnly.h"
#include "support/UnprivilegedChild.h"

#include <Kelm/Transcoder.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

// The client's own calls reach a walk's holds relative to the held descriptor, which
// reaches what the /proc path does; anything else is left to the kernel as written.
TEST(ClientHeldPath, APathThroughAHoldIsTakenRelativeToItsDescriptor)
{
    const AtPath inFolder = atPath("/proc/self/fd/7/name.txt");
    EXPECT_EQ(inFolder.folder, 7);
    EXPECT_EQ(inFolder.name, "name.txt");
    const AtPath heldFile = atPath("/proc/self/fd/12");
    EXPECT_NE(heldFile.folder, AT_FDCWD);
    EXPECT_EQ(heldFile.name, "12");
    const char* const asWritten[] = {"/proc/self/fd/7/", "/proc/self/fd/7//etc/passwd", "/proc/self/fd/07/x",
                                     "/proc/self/fd/", "/proc/self/fdx/7/x", "/proc/self/fd/7x/y",
                                     "/proc/self/fd/1234567890/x", "relative/name", "/tmp/plain"};
    for (const char* path : asWritten) {
        const AtPath at = atPath(path);
        EXPECT_EQ(at.folder, AT_FDCWD) << path;
        EXPECT_EQ(at.name, path) << path;
    }
}

// A child made by fork has descriptors of its own: what the parent held open to reach them
// must not lead the child to the parent's.
TEST(ClientHeldPath, AForkedChildReachesItsOwnDescriptors)
{
    TempFolder folder;
    folder.writeFile("parent.txt", "p");
    folder.writeFile("child.txt", "the child's");
    const int parentFile = ::open(folder.path("parent.txt").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(parentFile, 0) << std::strerror(errno);
    const std::string heldName = "/proc/self/fd/" + std::to_string(parentFile);
    FileState state;
    ASSERT_TRUE(LocalView::fileState(heldName, state));
    ASSERT_EQ(state.size, 1u);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0) << std::strerror(errno);
    if (child == 0) {
        // The same number, another file.
        const int own = ::open(folder.path("child.txt").c_str(), O_RDONLY);
        FileState seen;
        const bool reached = own >= 0 && ::dup2(own, parentFile) == parentFile && LocalView::fileState(heldName, seen);
        std::_Exit(reached && seen.size == std::string("the child's").size() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child reached its parent's descriptor";
    ::close(parentFile);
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

// A host that forks while a deleted channel's worker is still ending. The child has no copy
// of that thread, so the module must not wait for it there: neither when the child unloads
// the module nor when it ends.

#include "BlockingOutput.h"
#include "ModuleLoader.h"
#include "support/RecordingListener.h"
#include "support/TempFolder.h"

#include <OstrelLAN/NetChannel.h>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <thread>

using KelmOstrel::NetChannel;

namespace {
// The child's copy of the heap holds what the parent's threads own, and the child has none of
// them: the leak checker would report all of it when the child ends.
bool inForkedChild = false;
} // namespace

#if defined(__SANITIZE_ADDRESS__)
extern "C" __attribute__((visibility("default"))) int __lsan_is_turned_off()
{
    return inForkedChild ? 1 : 0;
}
#endif

namespace OstrelTest {
namespace {

enum class ChildEnd {
    UnloadsTheModule, // dlclose, then _exit
    Exits             // exit(), with the module still loaded
};

// The child's exit status, or -1 when it has not ended within `limit` (it is killed then).
int waitForChild(pid_t child, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (ended < 0 || std::chrono::steady_clock::now() >= deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

class ForkedHost : public ::testing::TestWithParam<ChildEnd> {};

TEST_P(ForkedHost, ChildEndsWithoutWaitingForAWorkerItDoesNotHave)
{
    TempFolder folder;
    folder.writeFile("file.txt", "content");
    auto module = std::make_unique<LoadedModule>();
    // Declared after the module: the worker may notify after the unload on the way out.
    RecordingListener listener;
    BlockingOutput destination;
    NetChannel* channel = module->createNetChannel()();
    channel->OpenConnection(folder.uri());
    channel->GetData(Kelm::URI("file.txt"), destination, &listener, true);
    ASSERT_TRUE(destination.entered.wait());
    // The worker is told to end and stays in the host's stream until released.
    delete channel;

    const pid_t child = ::fork();
    if (child == 0) {
        inForkedChild = true;
        if (GetParam() == ChildEnd::UnloadsTheModule) {
            module.reset();
            ::_exit(0);
        }
        // The module waits at the end of a process for the workers it has told to end, up to
        // 10 seconds, so a child that waits for its parent's worker ends well after this bound.
        std::exit(0);
    }
    ASSERT_GT(child, 0);
    const int status = waitForChild(child, std::chrono::seconds(5));
    destination.release.open();
    EXPECT_TRUE(listener.waitForFinal());
    EXPECT_EQ(status, 0) << "the child waited for a worker of its parent's (-1: still waiting)";
}

INSTANTIATE_TEST_SUITE_P(Ends, ForkedHost, ::testing::Values(ChildEnd::UnloadsTheModule, ChildEnd::Exits),
                         [](const ::testing::TestParamInfo<ChildEnd>& info) {
                             return info.param == ChildEnd::UnloadsTheModule ? "UnloadsTheModule" : "Exits";
                         });

} // namespace
} // namespace OstrelTest

// The pool that runs a walk's file steps on more channels: where steps run, their turns,
// and which failure a batch ends with.

#include "host/Session.h"
#include "host/StepPool.h"

#include "support/TempFolder.h"

#include <OstrelLAN/NetChannel.h>
#include <OstrelLAN/OstrelException.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace {

using KelmOstrel::OstrelException;
using OstrelClient::Session;
using OstrelClient::StepPool;
using OstrelClient::StepTurn;
using OstrelTest::TempFolder;

// Long enough for any machine; a step that waits this long has hung.
constexpr std::chrono::seconds kBound{30};

std::unique_ptr<Session> connectedSession(const TempFolder& folder)
{
    OstrelClient::ProgressSettings quiet;
    quiet.quiet = true;
    std::unique_ptr<Session> session(new Session(
        [] { return std::unique_ptr<KelmOstrel::NetChannel>(createNetChannel()); }, quiet));
    session->connect(folder.uri());
    return session;
}

// A one-time signal between threads, waited for within the bound.
class Latch {
public:
    Latch() : reached(signal.get_future().share()) {}
    void open()
    {
        std::call_once(once, [this] { signal.set_value(); });
    }
    bool awaited() const { return reached.wait_for(kBound) == std::future_status::ready; }

private:
    std::promise<void> signal;
    std::shared_future<void> reached;
    std::once_flag once;
};

TEST(StepPoolTest, StepsRunOnTheOtherChannelsEachInItsTurnAndAllEndBeforeFinishReturns)
{
    TempFolder folder;
    std::unique_ptr<Session> session = connectedSession(folder);
    StepPool pool(*session, 3);
    std::mutex seenLock;
    std::set<Session*> sessionsSeen;
    const int kSteps = 40;
    {
        StepPool::Batch batch(pool);
        for (int step = 0; step < kSteps; ++step)
            batch.run([&, step](Session& on, const StepTurn& turn) {
                on.channel().MkDir(folder.uri("d" + std::to_string(step)));
                EXPECT_TRUE(turn.awaitTurn());
                std::lock_guard<std::mutex> guard(seenLock);
                sessionsSeen.insert(&on);
            });
        batch.finish();
    }
    for (int step = 0; step < kSteps; ++step)
        EXPECT_TRUE(folder.exists("d" + std::to_string(step))) << step;
    EXPECT_EQ(sessionsSeen.count(session.get()), 0u);
    EXPECT_GE(sessionsSeen.size(), 1u);
}

TEST(StepPoolTest, WithoutOtherChannelsEachStepRunsAtOnceOnTheSessionItself)
{
    TempFolder folder;
    std::unique_ptr<Session> session = connectedSession(folder);
    StepPool pool(*session, 0);
    StepPool::Batch batch(pool);
    bool ran = false;
    batch.run([&](Session& on, const StepTurn& turn) {
        EXPECT_EQ(&on, session.get());
        EXPECT_TRUE(turn.awaitTurn());
        ran = true;
    });
    EXPECT_TRUE(ran);
    batch.finish();
}

// Steps 1 and 2 finish their work while step 0 still works; step 0 then fails. Their turns
// say so, and the batch ends with step 0's failure.
TEST(StepPoolTest, AStepThatFailsBeforeItsTurnTurnsEveryLaterStepBack)
{
    TempFolder folder;
    std::unique_ptr<Session> session = connectedSession(folder);
    StepPool pool(*session, 3);
    Latch laterStepsDone[2];
    std::atomic<int> turnedBack{0};
    StepPool::Batch batch(pool);
    batch.run([&](Session&, const StepTurn&) {
        ASSERT_TRUE(laterStepsDone[0].awaited() && laterStepsDone[1].awaited());
        throw OstrelException(KelmOstrel::NOT_FOUND);
    });
    for (int later = 0; later < 2; ++later)
        batch.run([&, later](Session&, const StepTurn& turn) {
            laterStepsDone[later].open();
            if (!turn.awaitTurn())
                ++turnedBack;
        });
    try {
        batch.finish();
        ADD_FAILURE() << "the batch ended well";
    } catch (const OstrelException& error) {
        EXPECT_EQ(error.category, KelmOstrel::NOT_FOUND);
    }
    EXPECT_EQ(turnedBack.load(), 2);
}

// Step 1 fails at once, step 0 after it: the batch ends with step 0's failure, as one
// after another would have.
TEST(StepPoolTest, TheEarliestStepsFailureIsThrownWhicheverEndsFirst)
{
    TempFolder folder;
    std::unique_ptr<Session> session = connectedSession(folder);
    StepPool pool(*session, 3);
    Latch laterFailing;
    StepPool::Batch batch(pool);
    batch.run([&](Session&, const StepTurn&) {
        EXPECT_TRUE(laterFailing.awaited());
        throw OstrelException(KelmOstrel::PERMISSION_DENIED);
    });
    batch.run([&](Session&, const StepTurn&) {
        laterFailing.open();
        throw OstrelException(KelmOstrel::NOT_FOUND);
    });
    try {
        batch.finish();
        ADD_FAILURE() << "the batch ended well";
    } catch (const OstrelException& error) {
        EXPECT_EQ(error.category, KelmOstrel::PERMISSION_DENIED);
    }
}

// A batch that goes before its steps have ended (the walk failed meanwhile) waits for those
// that run, which may still use what the walk holds, and drops those that wait.
TEST(StepPoolTest, ABatchThatGoesWaitsForTheStepsThatRun)
{
    TempFolder folder;
    std::unique_ptr<Session> session = connectedSession(folder);
    StepPool pool(*session, 2);
    Latch bothRunning[2];
    Latch release;
    std::atomic<int> runningEnded{0};
    {
        StepPool::Batch batch(pool);
        for (int running = 0; running < 2; ++running)
            batch.run([&, running](Session&, const StepTurn&) {
                bothRunning[running].open();
                EXPECT_TRUE(release.awaited());
                ++runningEnded;
            });
        ASSERT_TRUE(bothRunning[0].awaited() && bothRunning[1].awaited());
        // Both channels are busy: these wait, and may go with the batch.
        for (int waiting = 0; waiting < 3; ++waiting)
            batch.run([](Session&, const StepTurn&) {});
        release.open();
    }
    EXPECT_EQ(runningEnded.load(), 2);
}

TEST(StepPoolTest, ASiblingWorksInTheSameFolderAsItsSession)
{
    TempFolder folder;
    folder.makeDirectory("sub");
    std::unique_ptr<Session> session = connectedSession(folder);
    session->changeDirectory(folder.uri("sub/"));
    std::unique_ptr<Session> sibling = session->sibling();
    ASSERT_TRUE(sibling);
    EXPECT_EQ(sibling->workingDirectory(), session->workingDirectory());
    sibling->channel().MkDir(Kelm::URI("made"));
    EXPECT_TRUE(folder.exists("sub/made"));
}

} // namespace

/*
 * Checks the controlled scheduler and the explorer with small programs that lock, wait and signal
 * through the kelm_pthread_* layer. Each test wraps its program in a ScenarioRunner that builds a
 * new Execution for the Chooser it is given, so the same lambda can run again under many
 * schedules. The explorer or a replay calls that runner, and the test judges the failure text, the
 * exhausted flag or a set filled by the runs. Such sets live outside the runner, while mutexes,
 * conditions and counters live inside it and start anew in each run.
 */
#include "ControlledScheduler.h"
#include "Explorer.h"

#include <Kelm/Thread.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

// The scheduler and the explorer on programs small enough to know every schedule of.
namespace {

using OstrelSchedule::Chooser;
using OstrelSchedule::Execution;
using OstrelSchedule::RunOutcome;

// Runs `body` as the first host thread of a fresh execution.
template <class Body>
RunOutcome runProgram(Chooser& chooser, Body body)
{
    // On the heap, because an execution with blocked threads has to outlive this function.
    // Spurious wake-ups stay off by default, so a waiter here needs a signal.
    Execution* execution = new Execution(chooser);
    const bool clean = execution->run([&] { body(*execution); });
    RunOutcome outcome;
    // failure() returns a reference into the execution, so the text is copied before the delete.
    outcome.failure = execution->failure();
    if (clean)
        delete execution; // else its blocked threads still stand on it
    return outcome;
}

TEST(ControlledSchedulerTest, LockOrderInversionIsReportedAsADeadlockAndReplays)
{
    const OstrelSchedule::ScenarioRunner run = [](Chooser& chooser) {
        return runProgram(chooser, [](Execution& execution) {
            kelm_pthread_mutex_t first = nullptr, second = nullptr;
            kelm_pthread_mutex_init(&first, nullptr);
            kelm_pthread_mutex_init(&second, nullptr);
            const kelm_pthread_t other = execution.spawnHost([&] {
                kelm_pthread_mutex_lock(&second);
                kelm_pthread_mutex_lock(&first);
                kelm_pthread_mutex_unlock(&first);
                kelm_pthread_mutex_unlock(&second);
            });
            kelm_pthread_mutex_lock(&first);
            kelm_pthread_mutex_lock(&second);
            kelm_pthread_mutex_unlock(&second);
            kelm_pthread_mutex_unlock(&first);
            execution.joinHost(other);
        });
    };
    // One preemption is enough: the host holds `first`, the other thread is switched in, takes
    // `second` and blocks on `first`, and the host then blocks on `second`. The bound of 2 covers
    // that.
    const OstrelSchedule::Exploration found = OstrelSchedule::exploreWithinPreemptions(run, 2, 1000);
    ASSERT_NE(found.failure.find("deadlock"), std::string::npos) << found.failure;
    // Whole messages can be compared because they number threads from 1, although the ids differ
    // between executions.
    EXPECT_EQ(OstrelSchedule::replaySchedule(run, found.failingSchedule).failure, found.failure);
}

TEST(ControlledSchedulerTest, ExploresBothOrdersOfTwoCriticalSections)
{
    std::set<std::string> orders;
    const OstrelSchedule::ScenarioRunner run = [&](Chooser& chooser) {
        return runProgram(chooser, [&](Execution& execution) {
            kelm_pthread_mutex_t mutex = nullptr;
            kelm_pthread_mutex_init(&mutex, nullptr);
            std::string order;
            const kelm_pthread_t other = execution.spawnHost([&] {
                kelm_pthread_mutex_lock(&mutex);
                order += "b";
                kelm_pthread_mutex_unlock(&mutex);
            });
            kelm_pthread_mutex_lock(&mutex);
            order += "a";
            kelm_pthread_mutex_unlock(&mutex);
            execution.joinHost(other);
            // Read only after the join, when both letters are in.
            orders.insert(order);
        });
    };
    const OstrelSchedule::Exploration all = OstrelSchedule::exploreWithinPreemptions(run, 2, 1000);
    // Without this check the limit of 1000 runs could have cut the search short. Staying on the
    // host gives "ab"; "ba" takes a switch to the other thread before the host has the lock.
    EXPECT_TRUE(all.exhausted);
    EXPECT_EQ(all.failure, "");
    EXPECT_EQ(orders, (std::set<std::string>{"ab", "ba"}));
}

TEST(ControlledSchedulerTest, ASignalWithTwoWaitersWakesEitherOne)
{
    std::set<std::string> firstWoken;
    const OstrelSchedule::ScenarioRunner run = [&](Chooser& chooser) {
        return runProgram(chooser, [&](Execution& execution) {
            kelm_pthread_mutex_t mutex = nullptr;
            kelm_pthread_cond_t condition = nullptr;
            kelm_pthread_mutex_init(&mutex, nullptr);
            kelm_pthread_cond_init(&condition, nullptr);
            int waiting = 0, tickets = 0;
            std::string woken;
            auto waiter = [&](const char* name) {
                // `name` is copied because it is a parameter that is gone when the returned lambda
                // runs. The captured locals last until the joins below.
                return [&, name] {
                    kelm_pthread_mutex_lock(&mutex);
                    ++waiting;
                    // The loop matters: after a signal to "a", "b" may take the lock first and use
                    // the ticket, so "a" wakes to zero tickets and must wait again.
                    while (tickets == 0)
                        kelm_pthread_cond_wait(&condition, &mutex);
                    --tickets;
                    woken += name;
                    kelm_pthread_mutex_unlock(&mutex);
                };
            };
            const kelm_pthread_t a = execution.spawnHost(waiter("a"));
            const kelm_pthread_t b = execution.spawnHost(waiter("b"));
            for (int round = 0; round < 2; ++round) {
                kelm_pthread_mutex_lock(&mutex);
                ++tickets;
                kelm_pthread_cond_signal(&condition);
                kelm_pthread_mutex_unlock(&mutex);
            }
            execution.joinHost(a);
            execution.joinHost(b);
            // The first letter names the thread that got the first ticket: "ba" counts as "b".
            firstWoken.insert(woken.substr(0, 1));
        });
    };
    const OstrelSchedule::Exploration all = OstrelSchedule::exploreWithinPreemptions(run, 2, 5000);
    EXPECT_EQ(all.failure, "");
    EXPECT_EQ(firstWoken, (std::set<std::string>{"a", "b"}));
}

TEST(ControlledSchedulerTest, AWaitNobodySignalsIsADeadlockNotAHang)
{
    const OstrelSchedule::ScenarioRunner run = [](Chooser& chooser) {
        return runProgram(chooser, [](Execution&) {
            kelm_pthread_mutex_t mutex = nullptr;
            kelm_pthread_cond_t condition = nullptr;
            kelm_pthread_mutex_init(&mutex, nullptr);
            kelm_pthread_cond_init(&condition, nullptr);
            kelm_pthread_mutex_lock(&mutex);
            kelm_pthread_cond_wait(&condition, &mutex);
        });
    };
    // An empty schedule takes rank 0 at every choice. One run is enough, since the only thread
    // waits and no other can signal it.
    const OstrelSchedule::Schedule none;
    EXPECT_NE(OstrelSchedule::replaySchedule(run, none).failure.find("deadlock"), std::string::npos);
}

} // namespace

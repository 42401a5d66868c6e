/*
 * Exercises the kelm_pthread calls on real threads: identity, detaching, error results and waiting
 * on conditions. Entry functions get their shared state through the void pointer, and the tests
 * read it once a join or a latch has shown that it is ready. Condition waits that could block for
 * good run on a separate std::thread, and the test waits on a latch, so a lost wake-up fails the
 * test and does not hang it.
 */
#include <Kelm/Thread.h>

#include "support/Latch.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <set>
#include <thread>

namespace {

struct SeenByThread {
    const kelm_pthread_t* stored; // what create stored, read on the new thread
    kelm_pthread_t storedAtStart = 0;
    kelm_pthread_t self = 0;
    kelm_pthread_t selfAgain = 0;
};

void* recordIds(void* argument)
{
    SeenByThread* seen = static_cast<SeenByThread*>(argument);
    // create has to store the id before the new thread gets here, as nothing on this side waits
    // for the caller.
    seen->storedAtStart = *seen->stored;
    seen->self = kelm_pthread_self();
    seen->selfAgain = kelm_pthread_self();
    return seen;
}

TEST(ThreadLayer, SelfOnACreatedThreadIsTheIdCreateStored)
{
    kelm_pthread_t thread = 0;
    SeenByThread seen{&thread};
    ASSERT_EQ(kelm_pthread_create(&thread, nullptr, recordIds, &seen), 0);
    void* result = nullptr;
    ASSERT_EQ(kelm_pthread_join(thread, &result), 0);

    EXPECT_EQ(result, &seen);
    EXPECT_NE(thread, 0u);
    EXPECT_EQ(seen.storedAtStart, thread);
    EXPECT_EQ(seen.self, thread);
    EXPECT_EQ(seen.selfAgain, thread);
    EXPECT_NE(kelm_pthread_self(), thread);
}

TEST(ThreadLayer, ThreadsCreateDidNotStartGetAStableIdOfTheirOwn)
{
    const kelm_pthread_t mine = kelm_pthread_self();
    kelm_pthread_t first = 0, second = 0;
    // A std::thread is not started by a call to kelm_pthread_create here, so its first call to
    // self has to find it an id and the second has to return the same one.
    std::thread other([&] {
        first = kelm_pthread_self();
        second = kelm_pthread_self();
    });
    other.join();
    EXPECT_NE(mine, 0u);
    EXPECT_EQ(kelm_pthread_self(), mine);
    EXPECT_NE(first, 0u);
    EXPECT_EQ(first, second);
    EXPECT_NE(first, mine);
}

void* doNothing(void*)
{
    return nullptr;
}

TEST(ThreadLayer, EveryCreatedThreadGetsADistinctId)
{
    std::set<kelm_pthread_t> ids;
    for (int i = 0; i < 16; ++i) {
        kelm_pthread_t thread = 0;
        ASSERT_EQ(kelm_pthread_create(&thread, nullptr, doNothing, nullptr), 0);
        // The previous thread was joined before this one started, so the set also catches an id
        // that is used again after its thread has ended.
        EXPECT_TRUE(ids.insert(thread).second) << thread;
        ASSERT_EQ(kelm_pthread_join(thread, nullptr), 0);
    }
}

void* openLatch(void* argument)
{
    static_cast<OstrelTest::Latch*>(argument)->open();
    return nullptr;
}

TEST(ThreadLayer, DetachedThreadRunsAndItsIdIsThenUnknown)
{
    OstrelTest::Latch ran;
    kelm_pthread_t thread = 0;
    ASSERT_EQ(kelm_pthread_create(&thread, nullptr, openLatch, &ran), 0);
    EXPECT_EQ(kelm_pthread_detach(thread), 0);
    EXPECT_TRUE(ran.wait());
    // Both calls return the error code itself, unlike create, which returns a negative value and
    // sets errno.
    EXPECT_EQ(kelm_pthread_detach(thread), ESRCH);
    EXPECT_EQ(kelm_pthread_join(thread, nullptr), ESRCH);
}

// Opens the latch only when detaching worked, so a refusal shows up in the test as a wait that
// fails.
void* detachItself(void* argument)
{
    OstrelTest::Latch* done = static_cast<OstrelTest::Latch*>(argument);
    if (kelm_pthread_detach(kelm_pthread_self()) == 0)
        done->open();
    return nullptr;
}

// The thread may reach its detach before create has returned, so its id must be known to the layer
// by then.
TEST(ThreadLayer, NewThreadCanDetachItselfAtOnce)
{
    OstrelTest::Latch detached;
    kelm_pthread_t thread = 0;
    ASSERT_EQ(kelm_pthread_create(&thread, nullptr, detachItself, &detached), 0);
    EXPECT_TRUE(detached.wait());
}

TEST(ThreadLayer, CreateWithoutAnEntryFailsWithErrnoAndStoresNothing)
{
    // An arbitrary value that would change if the failing create stored an id.
    kelm_pthread_t thread = 77;
    errno = 0;
    EXPECT_LT(kelm_pthread_create(&thread, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(thread, 77u);
}

TEST(ThreadLayer, DestroyReleasesTheHandleAndNullHandlesAreRefused)
{
    kelm_pthread_mutex_t mutex = nullptr;
    kelm_pthread_cond_t condition = nullptr;
    ASSERT_EQ(kelm_pthread_mutex_init(&mutex, nullptr), 0);
    ASSERT_EQ(kelm_pthread_cond_init(&condition, nullptr), 0);
    EXPECT_NE(mutex, nullptr);
    EXPECT_NE(condition, nullptr);
    EXPECT_EQ(kelm_pthread_mutex_destroy(&mutex), 0);
    EXPECT_EQ(kelm_pthread_cond_destroy(&condition), 0);
    // Destroy clears the caller's handle, so later calls meet a null handle and answer EINVAL.
    EXPECT_EQ(mutex, nullptr);
    EXPECT_EQ(condition, nullptr);
    EXPECT_EQ(kelm_pthread_mutex_lock(&mutex), EINVAL);
    EXPECT_EQ(kelm_pthread_cond_signal(&condition), EINVAL);
    EXPECT_EQ(kelm_pthread_cond_wait(&condition, &mutex), EINVAL);
    EXPECT_LT(kelm_pthread_mutex_init(nullptr, nullptr), 0);
}

// Makes an absolute deadline on the system clock; a negative delay gives one that has passed.
// Whole seconds are split off and the rest becomes nanoseconds, so 1500 ms since the epoch gives
// tv_sec 1 and tv_nsec 500000000.
struct timespec systemTimeIn(std::chrono::milliseconds delay)
{
    const auto since = (std::chrono::system_clock::now() + delay).time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    struct timespec deadline {};
    deadline.tv_sec = static_cast<std::time_t>(seconds.count());
    deadline.tv_nsec = static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count());
    return deadline;
}

TEST(ThreadLayer, TimedWaitEndsAtItsDeadlineHoldingTheMutexAgain)
{
    kelm_pthread_mutex_t mutex = nullptr;
    kelm_pthread_cond_t condition = nullptr;
    ASSERT_EQ(kelm_pthread_mutex_init(&mutex, nullptr), 0);
    ASSERT_EQ(kelm_pthread_cond_init(&condition, nullptr), 0);
    ASSERT_EQ(kelm_pthread_mutex_lock(&mutex), 0);
    const struct timespec passed = systemTimeIn(std::chrono::milliseconds(-1000));
    const struct timespec soon = systemTimeIn(std::chrono::milliseconds(20));
    EXPECT_EQ(kelm_pthread_cond_timedwait(&condition, &mutex, &passed), ETIMEDOUT);
    int result;
    // The deadline is absolute, so waiting again after a spurious wake-up does not lengthen the
    // total wait.
    do
        result = kelm_pthread_cond_timedwait(&condition, &mutex, &soon);
    while (result == 0); // a spurious wake-up
    EXPECT_EQ(result, ETIMEDOUT);
    EXPECT_EQ(kelm_pthread_cond_timedwait(&condition, &mutex, nullptr), EINVAL);
    // The mutex must be held here, also after the waits that timed out and the one that was
    // refused.
    EXPECT_EQ(kelm_pthread_mutex_unlock(&mutex), 0);
    EXPECT_EQ(kelm_pthread_cond_destroy(&condition), 0);
    EXPECT_EQ(kelm_pthread_mutex_destroy(&mutex), 0);
}

// Two waiters block on the condition; a broadcast wakes both, a signal at least one.
struct Rendezvous {
    kelm_pthread_mutex_t mutex = nullptr;
    kelm_pthread_cond_t condition = nullptr;
    // This and the fields below change only under the mutex.
    int waiting = 0;
    bool go = false;
    int woken = 0;
    int waitFailures = 0;
};

void* waitForGo(void* argument)
{
    Rendezvous* r = static_cast<Rendezvous*>(argument);
    kelm_pthread_mutex_lock(&r->mutex);
    ++r->waiting;
    // Tells the scenario thread that another waiter has arrived. It waits on the same condition as
    // the waiters, so a signal could wake the other waiter instead and leave the scenario asleep.
    kelm_pthread_cond_broadcast(&r->condition);
    while (!r->go)
        if (kelm_pthread_cond_wait(&r->condition, &r->mutex) != 0)
            ++r->waitFailures;
    ++r->woken;
    kelm_pthread_mutex_unlock(&r->mutex);
    return nullptr;
}

TEST(ThreadLayer, ConditionWaitReleasesTheMutexAndBroadcastWakesEveryWaiter)
{
    Rendezvous r;
    ASSERT_EQ(kelm_pthread_mutex_init(&r.mutex, nullptr), 0);
    ASSERT_EQ(kelm_pthread_cond_init(&r.condition, nullptr), 0);

    // cond_wait cannot time out, so the scenario runs aside and a latch bounds it.
    OstrelTest::Latch finished;
    int joined = 0;
    std::thread scenario([&] {
        kelm_pthread_t waiters[2] = {0, 0};
        for (kelm_pthread_t& waiter : waiters)
            if (kelm_pthread_create(&waiter, nullptr, waitForGo, &r) != 0)
                return;
        kelm_pthread_mutex_lock(&r.mutex);
        // Both waiters got the mutex while the others waited: the wait released it.
        while (r.waiting < 2)
            kelm_pthread_cond_wait(&r.condition, &r.mutex);
        r.go = true;
        kelm_pthread_cond_broadcast(&r.condition);
        kelm_pthread_mutex_unlock(&r.mutex);
        for (kelm_pthread_t waiter : waiters)
            joined += kelm_pthread_join(waiter, nullptr) == 0;
        // Opened after both join calls; an early return leaves it closed, and the wait below then
        // fails.
        finished.open();
    });
    if (!finished.wait()) {
        // Destroying a std::thread that is still joinable ends the process, so it is detached
        // before the test gives up.
        scenario.detach();
        FAIL() << "the waiters never woke";
    }
    scenario.join();

    EXPECT_EQ(joined, 2);
    EXPECT_EQ(r.woken, 2);
    EXPECT_EQ(r.waitFailures, 0);
    EXPECT_EQ(kelm_pthread_cond_destroy(&r.condition), 0);
    EXPECT_EQ(kelm_pthread_mutex_destroy(&r.mutex), 0);
}

void* signalOnce(void* argument)
{
    Rendezvous* r = static_cast<Rendezvous*>(argument);
    kelm_pthread_mutex_lock(&r->mutex);
    r->go = true;
    kelm_pthread_cond_signal(&r->condition);
    kelm_pthread_mutex_unlock(&r->mutex);
    return nullptr;
}

TEST(ThreadLayer, SignalWakesAWaiterThatHoldsTheMutexAgainOnReturn)
{
    Rendezvous r;
    ASSERT_EQ(kelm_pthread_mutex_init(&r.mutex, nullptr), 0);
    ASSERT_EQ(kelm_pthread_cond_init(&r.condition, nullptr), 0);

    OstrelTest::Latch finished;
    bool held = false;
    std::thread scenario([&] {
        // Taken before the signaller exists, so that thread can set go and signal only after the
        // wait has released the mutex.
        kelm_pthread_mutex_lock(&r.mutex);
        kelm_pthread_t signaller = 0;
        if (kelm_pthread_create(&signaller, nullptr, signalOnce, &r) != 0) {
            kelm_pthread_mutex_unlock(&r.mutex);
            return;
        }
        while (!r.go)
            kelm_pthread_cond_wait(&r.condition, &r.mutex);
        held = true; // written under the mutex the wait gave back
        kelm_pthread_mutex_unlock(&r.mutex);
        // Joined before the latch opens, so the signaller is done with the rendezvous when the
        // test destroys its handles.
        kelm_pthread_join(signaller, nullptr);
        finished.open();
    });
    if (!finished.wait()) {
        scenario.detach();
        FAIL() << "the waiter never woke";
    }
    scenario.join();
    EXPECT_TRUE(held);
    EXPECT_EQ(kelm_pthread_cond_destroy(&r.condition), 0);
    EXPECT_EQ(kelm_pthread_mutex_destroy(&r.mutex), 0);
}

} // namespace

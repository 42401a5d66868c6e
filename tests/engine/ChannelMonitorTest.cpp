// The engine's lock: who holds it, and the guards that take it or know they need not.

#include "support/CaughtError.h"
#include "private/ChannelMonitor.h"
#include "private/MonitorLock.h"
#include "private/WorkerAwareLock.h"

#include <Kelm/Thread.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

using namespace KelmOstrel;
using OstrelTest::caughtError;

namespace {

TEST(ChannelMonitorTest, AssertHeldPassesOnlyOnTheHoldingThread)
{
    ChannelMonitor monitor;
    EXPECT_EQ(caughtError([&] { monitor.AssertHeld(); }).category, BUSY); // free
    MonitorLock lock(monitor);
    EXPECT_NO_THROW(monitor.AssertHeld());
    int otherThread = -1;
    std::thread other([&] {
        try {
            monitor.AssertHeld();
            otherThread = 0;
        } catch (const OstrelException& error) {
            otherThread = error.category;
        }
    });
    other.join();
    EXPECT_EQ(otherThread, BUSY);
}

TEST(ChannelMonitorTest, WaitFreesTheLockAndTakesItBack)
{
    ChannelMonitor monitor;
    bool woken = false;
    kelm_pthread_t holderSeenByHelper = 0, helperId = 0;
    MonitorLock lock(monitor);
    std::thread helper([&] {
        MonitorLock helperLock(monitor); // only possible while the test thread waits
        helperId = kelm_pthread_self();
        holderSeenByHelper = monitor.Holder();
        woken = true;
        monitor.Signal();
    });
    while (!woken)
        monitor.Wait();
    EXPECT_EQ(monitor.Holder(), kelm_pthread_self());
    EXPECT_EQ(holderSeenByHelper, helperId);
    helper.join();
}

TEST(ChannelMonitorTest, WorkerAwareLockOnAnotherThreadLocksForItsScopeAlsoThroughAnException)
{
    ChannelMonitor monitor;
    const kelm_pthread_t someWorker = 0; // never a real thread's id
    {
        WorkerAwareLock lock(monitor, someWorker);
        EXPECT_EQ(monitor.Holder(), kelm_pthread_self());
    }
    EXPECT_EQ(monitor.Holder(), 0u);
    try {
        WorkerAwareLock lock(monitor, someWorker);
        throw std::runtime_error("leaving");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(monitor.Holder(), 0u);
}

TEST(ChannelMonitorTest, WorkerAwareLockOnTheWorkerUsesTheHeldLockOrRefuses)
{
    ChannelMonitor monitor;
    const kelm_pthread_t worker = kelm_pthread_self();
    EXPECT_EQ(caughtError([&] { WorkerAwareLock lock(monitor, worker); }).category, BUSY);
    MonitorLock held(monitor);
    {
        WorkerAwareLock lock(monitor, worker);
    }
    // Still held: the guard neither locked nor unlocked.
    EXPECT_EQ(monitor.Holder(), worker);
}

} // namespace

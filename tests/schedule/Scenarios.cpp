/*
 * Defines the scenarios and runs one of them under a given chooser. A body makes a channel with a
 * scripted processor, submits requests, aborts or deletes at a chosen moment, and states what must
 * hold. Latches fix the order where a scenario depends on it, and everything else is left to the
 * scheduler. scenarioPlans() holds the exploration bounds for each name, and runScenario looks the
 * body up by that name, runs it in a fresh world and returns the first failure, from the execution
 * itself or else from the world's check.
 */
#include "Scenarios.h"

#include "ControlledScheduler.h"
#include "ScenarioWorld.h"
#include "ScheduledLatch.h"
#include "private/EngineError.h"
#include "private/LiveWorkers.h"

#include <OstrelLAN/ErrorCategory.h>
#include <OstrelLAN/NetChannelListener.h>
#include <OstrelLAN/OstrelException.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace OstrelSchedule {

namespace {

using KelmOstrel::ChannelEventFailed;
using KelmOstrel::ChannelEventStarted;
using KelmOstrel::ChannelEventSucceeded;
using KelmOstrel::OstrelException;

// Records how a request ended as one of the scenario's outcomes.
void noteEnd(ScenarioWorld& world, const Submission& request)
{
    // Refusals are sorted out first because such a request has no final notification and would
    // otherwise be noted as "other". BUSY gets a name of its own, since a plan can ask for that
    // outcome.
    if (isRefused(request))
        world.outcome(request.thrown == KelmOstrel::BUSY ? "busy" : "refused");
    else if (endedWith(request, ChannelEventSucceeded))
        world.outcome("succeeded");
    else if (endedWith(request, ChannelEventFailed, KelmOstrel::ABORTED))
        world.outcome("aborted");
    else if (endedWith(request, ChannelEventFailed, KelmOstrel::PERMISSION_DENIED))
        world.outcome("failed");
    else
        world.outcome("other");
}

// The operation name decides the ending: SetProperties throws after both progress reports and
// GetProperties returns normally. A failing request therefore goes through the same progress as a
// succeeding one before it fails.
void reportsProgress(OstrelTest::ScriptedProcessor& processor, const std::string& operation)
{
    processor.ReportProgress(1, 2);
    processor.ReportProgress(2, 2);
    if (operation == "SetProperties")
        throw KelmOstrel::engineError<OstrelException>(KelmOstrel::PERMISSION_DENIED, __FILE__, __LINE__);
}

// A latch that the request's final notification opens.
std::shared_ptr<ScheduledLatch> openedByFinalNotification(Submission& request)
{
    // The latch is shared with the hook, so it lives as long as either side needs it. Call this
    // before submitting, since the final notification may arrive before submit returns, and do not
    // set onNotify afterwards, as that would replace the hook and leave the waiter blocked.
    auto ended = std::make_shared<ScheduledLatch>();
    request.onNotify = [ended](int event) {
        if (isFinal(event))
            ended->open();
    };
    return ended;
}

// A channel whose one request opens `running` and then stays in the processor until
// `proceed` opens, so that the scenario can act while it runs.
struct HeldRequest {
    std::shared_ptr<ScheduledLatch> running = std::make_shared<ScheduledLatch>();
    std::shared_ptr<ScheduledLatch> proceed = std::make_shared<ScheduledLatch>();
};

// The script captures a copy of the pair, but the copied pointers lead to the same two latches, so
// opening one in the scenario is seen by the processor. Progress is reported after the hold, so
// the processor still calls into the engine after whatever the scenario did meanwhile.
HeldRequest makeChannelWithHeldRequest(ScenarioWorld& world)
{
    HeldRequest held;
    world.makeChannel([held](OstrelTest::ScriptedProcessor& processor, const std::string&) {
        held.running->open();
        held.proceed->wait();
        processor.ReportProgress(1, 1);
    });
    return held;
}

// A channel whose first, asynchronous request hands the next one over from its final
// notification and then does `andThen` there; returns the next one once it has ended.
Submission& handOverFromAFinalNotification(ScenarioWorld& world, const char* label,
                                           std::function<void()> andThen = {})
{
    world.makeChannel(reportsProgress);
    Submission& first = world.submission("first, asynchronous");
    // Both references stay valid when more submissions are added, because the vector holds
    // pointers to the objects and not the objects themselves.
    Submission& next = world.submission(label);
    auto ended = openedByFinalNotification(next);
    first.onNotify = [&world, &next, andThen](int event) {
        if (!isFinal(event))
            return;
        // Handed over asynchronously, so that the first request's final notification is not held
        // up until the next request ends.
        world.submit(next, true);
        if (andThen)
            andThen();
    };
    world.submit(first, true);
    // Waits for the second request and not the first. Until it ends, the hook may still be using
    // the references and `andThen`.
    ended->wait();
    return next;
}

typedef std::function<void(ScenarioWorld&)> ScenarioBody;

// The map is built on the first call and shared by later executions, so a body must keep its state
// in the world or in locals. A new entry also needs a plan with exactly the same name.
const std::map<std::string, ScenarioBody>& scenarioBodies()
{
    static const std::map<std::string, ScenarioBody> bodies = {
        {"waiting-request",
         [](ScenarioWorld& world) {
             world.makeChannel(reportsProgress);
             Submission& request = world.submission("waiting");
             world.submit(request, false);
             // No latch is needed here: a waiting call returns only after the final notification,
             // and check() verifies that order separately.
             world.require(endedWith(request, ChannelEventSucceeded), "the waiting request did not succeed");
             world.deleteChannel();
         }},
        {"asynchronous-request",
         [](ScenarioWorld& world) {
             world.makeChannel(reportsProgress);
             Submission& request = world.submission("asynchronous");
             auto ended = openedByFinalNotification(request);
             world.submit(request, true);
             ended->wait();
             world.require(endedWith(request, ChannelEventSucceeded), "the asynchronous request did not succeed");
             world.deleteChannel();
         }},
        {"two-host-threads-submit",
         [](ScenarioWorld& world) {
             world.makeChannel(reportsProgress);
             // One succeeds and one fails, so that a caller handed the other's outcome shows.
             Submission& first = world.submission("first host");
             Submission& second = world.submission("second host, failing");
             // The lambda refers to locals of this body, so the thread has to be joined before the
             // body ends. The join also makes the second request's record complete before it is
             // noted.
             const kelm_pthread_t other = world.execution.spawnHost([&] { world.submit(second, false, true); });
             world.submit(first, false);
             world.execution.joinHost(other);
             noteEnd(world, first);
             noteEnd(world, second);
             // One submitter may find the other's request current and be refused, but whichever
             // comes first must get in.
             world.require(!(isRefused(first) && isRefused(second)), "both submitters were refused");
             world.deleteChannel();
         }},
        {"abort-before-start",
         [](ScenarioWorld& world) {
             world.makeChannel(reportsProgress);
             Submission& request = world.submission("aborted at once");
             auto ended = openedByFinalNotification(request);
             world.submit(request, true);
             // Nothing holds the worker back, so the abort can land before the start, during the
             // run or after the end. The body only notes the ending, and the plan asks that some
             // schedule shows "aborted".
             world.channel->Abort();
             ended->wait();
             noteEnd(world, request);
             world.deleteChannel();
         }},
        {"abort-during",
         [](ScenarioWorld& world) {
             const HeldRequest held = makeChannelWithHeldRequest(world);
             Submission& request = world.submission("aborted while running");
             const kelm_pthread_t caller = world.execution.spawnHost([&] { world.submit(request, false); });
             // Waiting for `running` puts the abort after the start, and opening `proceed` only
             // afterwards keeps the request from finishing before it. With the timing fixed like
             // this, "aborted" is the one ending accepted.
             held.running->wait();
             world.channel->Abort();
             held.proceed->open();
             world.execution.joinHost(caller);
             world.require(endedWith(request, ChannelEventFailed, KelmOstrel::ABORTED),
                           "a request aborted while running did not end as aborted");
             world.deleteChannel();
         }},
        {"abort-from-notification",
         [](ScenarioWorld& world) {
             world.makeChannel(reportsProgress);
             Submission& request = world.submission("aborted by its listener");
             request.onNotify = [&world](int event) {
                 // The abort is made from inside the request's own start notification, so the
                 // engine has to accept the call on the thread that is delivering it.
                 if (event == ChannelEventStarted)
                     world.channel->Abort();
             };
             world.submit(request, false);
             world.require(endedWith(request, ChannelEventFailed, KelmOstrel::ABORTED),
                           "a request aborted from its start notification did not end as aborted");
             world.deleteChannel();
         }},
        {"abort-after-end",
         [](ScenarioWorld& world) {
             world.makeChannel(reportsProgress);
             Submission& request = world.submission("finished");
             world.submit(request, false);
             world.channel->Abort();
             bool stored = false;
             try {
                 // ThrowLastError returns normally when no error is stored, so an exception here
                 // would mean that the late abort left one behind.
                 world.channel->ThrowLastError();
             } catch (const OstrelException&) {
                 stored = true;
             }
             world.require(endedWith(request, ChannelEventSucceeded) && !stored,
                           "an abort after the end changed the request's outcome");
             world.deleteChannel();
         }},
        {"abort-racing-a-waiting-request",
         [](ScenarioWorld& world) {
             world.makeChannel(reportsProgress);
             Submission& request = world.submission("waiting, aborted from elsewhere");
             // The aborter is started before the request is submitted, so its abort may find no
             // request, a current one or a finished one. All endings are noted, and the plan wants
             // both "aborted" and "succeeded" to turn up.
             const kelm_pthread_t aborter = world.execution.spawnHost([&] { world.channel->Abort(); });
             world.submit(request, false);
             world.execution.joinHost(aborter);
             noteEnd(world, request);
             world.deleteChannel();
         }},
        {"submit-from-final-notification",
         [](ScenarioWorld& world) {
             Submission& next = handOverFromAFinalNotification(world, "next, from the final notification");
             world.require(endedWith(next, ChannelEventSucceeded),
                           "a request handed over from a final notification did not succeed");
             world.deleteChannel();
         }},
        {"abort-racing-a-submission-from-a-final-notification",
         [](ScenarioWorld& world) {
             world.makeChannel(reportsProgress);
             auto handedOver = std::make_shared<ScheduledLatch>();
             Submission& first = world.submission("first, asynchronous");
             Submission& next = world.submission("next, from the final notification");
             auto ended = openedByFinalNotification(next);
             first.onNotify = [&world, &next, handedOver](int event) {
                 if (isFinal(event)) {
                     world.submit(next, true);
                     // Opened after submit has returned, so the abort never comes before the
                     // hand-over; an abort that found nothing to stop would prove nothing.
                     handedOver->open();
                 }
             };
             long abortReturned = 0;
             const kelm_pthread_t aborter = world.execution.spawnHost([&] {
                 handedOver->wait();
                 world.channel->Abort();
                 // Stamped from the same counter as the notifications, which is what makes the
                 // comparison below possible.
                 abortReturned = ++world.sequence;
             });
             world.submit(first, true);
             ended->wait();
             world.execution.joinHost(aborter);
             noteEnd(world, next);
             // An abort that returned while the request was current must end it as aborted.
             world.require(endedWith(next, ChannelEventFailed, KelmOstrel::ABORTED) ||
                               next.notifications.back().sequence < abortReturned,
                           "an abort of a request handed over from a final notification was lost");
             world.deleteChannel();
         }},
        {"submit-from-final-of-waiting-request",
         [](ScenarioWorld& world) {
             world.makeChannel(reportsProgress);
             Submission& first = world.submission("first, waiting");
             Submission& next = world.submission("next, from the final notification");
             first.onNotify = [&world, &next](int event) {
                 if (isFinal(event))
                     world.submit(next, true);
             };
             world.submit(first, false);
             world.require(next.threw && next.thrown == KelmOstrel::BUSY && next.notifications.empty(),
                           "a request handed over while a waiting one is current was not refused as BUSY");
             world.deleteChannel();
         }},
        {"delete-while-idle",
         [](ScenarioWorld& world) {
             // With no request ever submitted, this leaves the worker nothing but its own
             // shutdown, and check() still expects the processor to be destroyed.
             world.makeChannel();
             world.deleteChannel();
         }},
        {"delete-while-running",
         [](ScenarioWorld& world) {
             const HeldRequest held = makeChannelWithHeldRequest(world);
             Submission& request = world.submission("running at delete");
             world.submit(request, true);
             held.running->wait();
             // The processor is still held here, so the delete has to return without waiting for
             // the script. If it did wait, `proceed` would never be opened.
             world.deleteChannel();
             held.proceed->open();
         }},
        {"delete-while-caller-waits",
         [](ScenarioWorld& world) {
             const HeldRequest held = makeChannelWithHeldRequest(world);
             Submission& request = world.submission("waiting at delete");
             const kelm_pthread_t caller = world.execution.spawnHost([&] { world.submit(request, false); });
             held.running->wait();
             // The caller is still inside its waiting call when the channel object goes away. The
             // call must nevertheless come back with the request's own outcome, which the join
             // waits for.
             world.deleteChannel();
             held.proceed->open();
             world.execution.joinHost(caller);
             world.require(endedWith(request, ChannelEventFailed, KelmOstrel::ABORTED),
                           "a request running when its channel was deleted did not end as aborted");
         }},
        {"delete-while-a-notification-calls-the-channel",
         [](ScenarioWorld& world) {
             const HeldRequest held = makeChannelWithHeldRequest(world);
             Submission& request = world.submission("calling its channel from its start notification");
             request.onNotify = [&world, &request](int event) {
                 // Only a notification that began before the delete may still use the channel.
                 if (event != ChannelEventStarted || world.deleteBegan != 0)
                     return;
                 // Taken from the notification and not from world.channel, because this is the
                 // pointer a listener is given. The delete may begin between any two of the calls
                 // below, and the channel must stay usable until the hook returns.
                 KelmOstrel::NetChannel* channel = request.notifyingChannel;
                 channel->Abort();
                 double done = 0, total = 0;
                 channel->GetProgress(done, total);
                 std::string operation, first, second;
                 channel->GetCurrentOperation(operation, first, second);
             };
             world.submit(request, true);
             // The scenario does not wait for `running`, so the delete can begin before, during or
             // after the start notification.
             world.deleteChannel();
             held.proceed->open();
         }},
        {"delete-from-a-final-notification-after-handing-over",
         [](ScenarioWorld& world) {
             // The delete runs inside the first request's final notification, on the thread
             // delivering it, so waiting there for that notification would never end. The next
             // request is already handed over and must still be told its end after the channel
             // object is gone.
             Submission& next = handOverFromAFinalNotification(world, "next, handed over before the delete",
                                                               [&world] { world.deleteChannel(); });
             world.require(endedWith(next, ChannelEventFailed, KelmOstrel::ABORTED),
                           "a request handed over right before its channel was deleted did not end as aborted");
         }},
        {"unload-after-delete",
         [](ScenarioWorld& world) {
             world.makeChannel(reportsProgress);
             Submission& request = world.submission("running at unload");
             world.submit(request, true);
             world.deleteChannel();
             // What the module does when it is unmapped (dlclose), then the unmapping.
             KelmOstrel::LiveWorkers::JoinAllAtUnload();
             world.execution.unloaded();
         }},
        {"unload-after-deleting-two-channels",
         [](ScenarioWorld& world) {
             // Each ended worker joins the one that ended before it; the unload joins the last.
             ObservedChannel& first = world.makeChannel(reportsProgress);
             Submission& firstRequest = world.submission("first channel's, running at unload");
             world.submit(firstRequest, true);
             // Replaces the world's current channel and processor, which submit uses, so the first
             // channel's request has to be submitted before this line.
             ObservedChannel& second = world.makeChannel(reportsProgress);
             Submission& secondRequest = world.submission("second channel's, running at unload");
             world.submit(secondRequest, true);
             // Deleted directly, since deleteChannel() knows only the world's current channel,
             // which is the second. The pointer to that one is cleared afterwards so that it does
             // not dangle.
             delete &first;
             delete &second;
             world.channel = nullptr;
             KelmOstrel::LiveWorkers::JoinAllAtUnload();
             world.execution.unloaded();
         }},
    };
    return bodies;
}

} // namespace

// An empty outcome list asks for nothing beyond the properties themselves. For example,
// "two-host-threads-submit" allows 2 preemptions, or 1 with spurious wake-ups, up to 20000
// schedules, adds 1000 randomized ones, and wants "busy", "succeeded" and "failed" each to appear
// at least once.
const std::vector<ScenarioPlan>& scenarioPlans()
{
    // name, preemptions, preemptions with spurious wake-ups, schedule limit, randomized
    // schedules, outcomes some schedule must show. The bounds are as high as keeps each
    // scenario in the thousands of schedules; the scenarios with more threads get randomized
    // priority schedules on top.
    static const std::vector<ScenarioPlan> plans = {
        {"waiting-request", 3, 2, 20000, 0, {}},
        {"asynchronous-request", 3, 2, 20000, 0, {}},
        {"two-host-threads-submit", 2, 1, 20000, 1000, {"busy", "succeeded", "failed"}},
        {"abort-before-start", 3, 2, 20000, 0, {"aborted"}},
        {"abort-during", 3, 2, 20000, 0, {}},
        {"abort-from-notification", 3, 2, 20000, 0, {}},
        {"abort-after-end", 3, 2, 20000, 0, {}},
        {"abort-racing-a-waiting-request", 2, 1, 20000, 1000, {"aborted", "succeeded"}},
        {"submit-from-final-notification", 3, 2, 20000, 0, {}},
        {"abort-racing-a-submission-from-a-final-notification", 2, 1, 20000, 300, {"aborted", "succeeded"}},
        {"submit-from-final-of-waiting-request", 3, 2, 20000, 0, {}},
        {"delete-while-idle", 3, 2, 20000, 0, {}},
        {"delete-while-running", 3, 2, 20000, 300, {}},
        {"delete-while-caller-waits", 2, 1, 20000, 300, {}},
        {"delete-while-a-notification-calls-the-channel", 3, 2, 20000, 300, {}},
        {"delete-from-a-final-notification-after-handing-over", 3, 2, 20000, 0, {}},
        {"unload-after-delete", 3, 2, 20000, 300, {}},
        {"unload-after-deleting-two-channels", 1, 1, 20000, 1000, {}},
    };
    return plans;
}

RunOutcome runScenario(const ScenarioPlan& plan, bool spuriousWakeups, Chooser& chooser,
                       std::set<std::string>* outcomes)
{
    // at() throws for a name without a body, so a mismatch between the two tables shows at once
    // instead of running nothing.
    const ScenarioBody& body = scenarioBodies().at(plan.name);
    // Both objects are on the heap so that they can be left alive after a run that did not finish
    // cleanly.
    Execution* execution = new Execution(chooser, spuriousWakeups);
    ScenarioWorld* world = new ScenarioWorld(*execution);
    // Set before the run, because notifications and destructors reach the world through this
    // pointer from the moment the body makes a channel.
    activeWorld = world;
    const bool clean = execution->run([&] { body(*world); });
    RunOutcome outcome;
    outcome.failure = execution->failure();
    // A failure of the execution itself takes precedence: the world's record may then be
    // incomplete, and checking it would report a consequence instead of the cause.
    if (outcome.failure.empty())
        outcome.failure = world->check();
    // Outcomes are added to the caller's set, so it gathers them over many schedules; null means
    // that the caller does not want them.
    if (outcomes)
        outcomes->insert(world->outcomes.begin(), world->outcomes.end());
    // Threads left blocked still stand on both; a clean run has nothing left.
    if (clean) {
        activeWorld = nullptr;
        // The world goes first because it holds a reference to the execution.
        delete world;
        delete execution;
    }
    return outcome;
}

} // namespace OstrelSchedule

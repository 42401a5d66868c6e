#include "Scenarios.h"

#include "ControlledScheduler.h"
#include "ScheduledLiveWorkers.h"
#include "ScriptedChannel.h"
#include "private/EngineError.h"
#include "private/LiveWorkers.h"

#include <OstrelLAN/ErrorCategory.h>
#include <OstrelLAN/NetChannelListener.h>
#include <OstrelLAN/OstrelException.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace OstrelSchedule {

namespace {

using KelmOstrel::ChannelEventFailed;
using KelmOstrel::ChannelEventProgress;
using KelmOstrel::ChannelEventStarted;
using KelmOstrel::ChannelEventSucceeded;
using KelmOstrel::OstrelException;

struct ScenarioWorld;
ScenarioWorld* activeWorld = nullptr;

// The scripted processor, telling the scenario when the worker destroys it.
class ObservedProcessor : public OstrelTest::ScriptedProcessor {
public:
    using ScriptedProcessor::ScriptedProcessor;

protected:
    ~ObservedProcessor() override;
};

class ObservedChannel : public KelmOstrel::RequestDelegator<KelmOstrel::LANNetChannel, ObservedProcessor> {
public:
    ObservedProcessor& observed() { return *processor; }
};

// A one-shot gate on the thread layer, so that waiting for it is a point the scheduler sees.
class ScheduledLatch {
public:
    void open()
    {
        make();
        kelm_pthread_mutex_lock(&mutex);
        opened = true;
        kelm_pthread_cond_broadcast(&condition);
        kelm_pthread_mutex_unlock(&mutex);
    }
    void wait()
    {
        make();
        kelm_pthread_mutex_lock(&mutex);
        while (!opened)
            kelm_pthread_cond_wait(&condition, &mutex);
        kelm_pthread_mutex_unlock(&mutex);
    }

private:
    // Made on first use: the objects belong to the execution that uses them.
    void make()
    {
        if (made)
            return;
        kelm_pthread_mutex_init(&mutex, nullptr);
        kelm_pthread_cond_init(&condition, nullptr);
        made = true;
    }
    bool made = false;
    bool opened = false;
    kelm_pthread_mutex_t mutex = nullptr;
    kelm_pthread_cond_t condition = nullptr;
};

struct Notification {
    int event;
    long sequence;
    int category; // of the stored error, for a failed final notification
};

// One request a scenario hands over, with everything observed about it.
struct Submission : public KelmOstrel::NetChannelListener {
    explicit Submission(const char* label) : label(label) {}

    void Notify(KelmOstrel::NetChannel*, int event) override;

    std::string label;
    bool waiting = false;
    bool returned = false;
    bool threw = false;
    int thrown = 0;
    long returnSequence = 0;
    KelmOstrel::PropertyList properties;
    std::vector<Notification> notifications;
    std::function<void(int event)> onNotify;
};

struct ScenarioWorld {
    explicit ScenarioWorld(Execution& execution) : execution(execution) {}

    Execution& execution;
    long sequence = 0;
    int channelsMade = 0;
    int processorsDestroyed = 0;
    ObservedChannel* channel = nullptr;
    ObservedProcessor* processor = nullptr;
    std::vector<std::unique_ptr<Submission>> submissions;
    std::set<std::string> outcomes;
    std::vector<std::string> violations;

    ObservedChannel& makeChannel(std::function<void(OstrelTest::ScriptedProcessor&, const std::string&)> script = {})
    {
        channel = new ObservedChannel;
        processor = &channel->observed();
        processor->script = std::move(script);
        ++channelsMade;
        return *channel;
    }
    void deleteChannel()
    {
        delete channel;
        channel = nullptr;
    }
    Submission& submission(const char* label)
    {
        submissions.emplace_back(new Submission(label));
        return *submissions.back();
    }
    // Hands the request over and records how the call returned. A failing request is a
    // SetProperties, which the scenarios' scripts make fail with PERMISSION_DENIED.
    void submit(Submission& request, bool asynchronous, bool failing = false)
    {
        request.waiting = !asynchronous;
        try {
            if (failing)
                channel->SetProperties(request.properties, &request, asynchronous);
            else
                channel->GetProperties(request.properties, &request, asynchronous);
        } catch (const OstrelException& error) {
            request.threw = true;
            request.thrown = error.category;
        }
        request.returned = true;
        request.returnSequence = ++sequence;
    }
    void require(bool holds, const std::string& what)
    {
        if (!holds)
            violations.push_back(what);
    }
    void outcome(const std::string& name) { outcomes.insert(name); }

    std::string check() const;
};

ObservedProcessor::~ObservedProcessor() { ++activeWorld->processorsDestroyed; }

void Submission::Notify(KelmOstrel::NetChannel*, int event)
{
    ScenarioWorld& world = *activeWorld;
    Notification notification{event, ++world.sequence, 0};
    if (event == ChannelEventFailed) {
        // The processor is alive during every notification; the channel may already be deleted.
        try {
            world.processor->ThrowLastError();
        } catch (const OstrelException& error) {
            notification.category = error.category;
        }
    }
    notifications.push_back(notification);
    if (onNotify)
        onNotify(event);
}

// A refused request is one whose call threw before anything of it was notified.
bool isRefused(const Submission& request)
{
    return request.returned && request.threw && request.notifications.empty();
}

bool isFinal(int event) { return event == ChannelEventSucceeded || event == ChannelEventFailed; }

bool isAdmissionRefusal(int category)
{
    return category == KelmOstrel::BUSY || category == KelmOstrel::NOT_CONNECTED ||
           category == KelmOstrel::ALREADY_CONNECTED || category == KelmOstrel::INVALID_ARGUMENT;
}

std::string checkSubmission(const Submission& request)
{
    const std::string name = "request '" + request.label + "': ";
    const std::vector<Notification>& seen = request.notifications;
    if (isRefused(request)) {
        if (!isAdmissionRefusal(request.thrown))
            return name + "its call threw category " + std::to_string(request.thrown) +
                   " without a notification of the request";
        return std::string();
    }
    if (!request.returned)
        return name + "its call never returned";
    int starts = 0, finals = 0;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        if (seen[i].event == ChannelEventStarted) {
            ++starts;
            if (i != 0)
                return name + "started after another notification";
        } else if (isFinal(seen[i].event)) {
            ++finals;
            if (i + 1 != seen.size())
                return name + "notified after its final notification";
        } else if (seen[i].event == ChannelEventProgress && (i == 0 || seen[0].event != ChannelEventStarted)) {
            return name + "progress before its start";
        }
    }
    if (finals != 1)
        return name + std::to_string(finals) + " final notifications";
    const Notification& last = seen.back();
    // The channel's destruction ends a request it never ran with ABORTED, and with no start.
    if (starts == 0 && !(last.event == ChannelEventFailed && last.category == KelmOstrel::ABORTED))
        return name + "finished without a start, and not as aborted";
    if (starts > 1)
        return name + std::to_string(starts) + " start notifications";
    if (request.waiting) {
        if (request.returnSequence < last.sequence)
            return name + "the waiting call returned before the request's final notification";
        const bool failed = last.event == ChannelEventFailed;
        if (failed != request.threw)
            return name + (failed ? "failed, yet the waiting call returned normally"
                                  : "succeeded, yet the waiting call threw category " +
                                        std::to_string(request.thrown));
        if (failed && request.thrown != last.category)
            return name + "the waiting call threw category " + std::to_string(request.thrown) +
                   ", its request failed with " + std::to_string(last.category);
    }
    return std::string();
}

// The engine's state table: a host thread only hands a request over (queued) or records an
// abort of a started request; only the worker starts a request or aborts one it never ran.
std::string checkStateWrites(const std::vector<AtomicWrite>& writes)
{
    using KelmOstrel::RequestStateAborted;
    using KelmOstrel::RequestStateQueued;
    using KelmOstrel::RequestStateRunning;
    for (const AtomicWrite& write : writes) {
        const std::string move = std::to_string(write.before) + " -> " + std::to_string(write.after);
        if (write.byModuleThread && write.after == RequestStateQueued)
            return "state " + move + ": the worker queued a request";
        if (!write.byModuleThread && write.after == RequestStateRunning)
            return "state " + move + ": a host thread marked a request running";
        if (!write.byModuleThread && write.after == RequestStateAborted && write.before == RequestStateQueued)
            return "state " + move + ": an abort recorded before the request started";
    }
    return std::string();
}

std::string ScenarioWorld::check() const
{
    for (const auto& request : submissions) {
        const std::string fault = checkSubmission(*request);
        if (!fault.empty())
            return fault;
    }
    const std::string stateFault = checkStateWrites(execution.atomicWrites());
    if (!stateFault.empty())
        return stateFault;
    if (processorsDestroyed != channelsMade)
        return std::to_string(channelsMade) + " channels made, " + std::to_string(processorsDestroyed) +
               " processors destroyed";
    if (liveWorkerCount() != 0)
        return std::to_string(liveWorkerCount()) + " workers still counted as live";
    if (!violations.empty())
        return violations.front();
    return std::string();
}

bool endedWith(const Submission& request, int event, int category = 0)
{
    return !request.notifications.empty() && request.notifications.back().event == event &&
           (event != ChannelEventFailed || request.notifications.back().category == category);
}

// Records how a request ended as one of the scenario's outcomes.
void noteEnd(ScenarioWorld& world, const Submission& request)
{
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

void reportsProgress(OstrelTest::ScriptedProcessor& processor, const std::string& operation)
{
    processor.ReportProgress(1, 2);
    processor.ReportProgress(2, 2);
    if (operation == "SetProperties")
        throw KelmOstrel::engineError<OstrelException>(KelmOstrel::PERMISSION_DENIED, __FILE__, __LINE__);
}

typedef std::function<void(ScenarioWorld&)> ScenarioBody;

const std::map<std::string, ScenarioBody>& scenarioBodies()
{
    static const std::map<std::string, ScenarioBody> bodies = {
        {"waiting-request",
         [](ScenarioWorld& world) {
             world.makeChannel(reportsProgress);
             Submission& request = world.submission("waiting");
             world.submit(request, false);
             world.require(endedWith(request, ChannelEventSucceeded), "the waiting request did not succeed");
             world.deleteChannel();
         }},
        {"asynchronous-request",
         [](ScenarioWorld& world) {
             world.makeChannel(reportsProgress);
             auto ended = std::make_shared<ScheduledLatch>();
             Submission& request = world.submission("asynchronous");
             request.onNotify = [ended](int event) {
                 if (isFinal(event))
                     ended->open();
             };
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
             const kelm_pthread_t other = world.execution.spawnHost([&] { world.submit(second, false, true); });
             world.submit(first, false);
             world.execution.joinHost(other);
             noteEnd(world, first);
             noteEnd(world, second);
             world.require(!(isRefused(first) && isRefused(second)), "both submitters were refused");
             world.deleteChannel();
         }},
        {"abort-before-start",
         [](ScenarioWorld& world) {
             world.makeChannel(reportsProgress);
             auto ended = std::make_shared<ScheduledLatch>();
             Submission& request = world.submission("aborted at once");
             request.onNotify = [ended](int event) {
                 if (isFinal(event))
                     ended->open();
             };
             world.submit(request, true);
             world.channel->Abort();
             ended->wait();
             noteEnd(world, request);
             world.deleteChannel();
         }},
        {"abort-during",
         [](ScenarioWorld& world) {
             auto running = std::make_shared<ScheduledLatch>();
             auto proceed = std::make_shared<ScheduledLatch>();
             world.makeChannel([running, proceed](OstrelTest::ScriptedProcessor& processor, const std::string&) {
                 running->open();
                 proceed->wait();
                 processor.ReportProgress(1, 1);
             });
             Submission& request = world.submission("aborted while running");
             const kelm_pthread_t caller = world.execution.spawnHost([&] { world.submit(request, false); });
             running->wait();
             world.channel->Abort();
             proceed->open();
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
             const kelm_pthread_t aborter = world.execution.spawnHost([&] { world.channel->Abort(); });
             world.submit(request, false);
             world.execution.joinHost(aborter);
             noteEnd(world, request);
             world.deleteChannel();
         }},
        {"submit-from-final-notification",
         [](ScenarioWorld& world) {
             world.makeChannel(reportsProgress);
             auto ended = std::make_shared<ScheduledLatch>();
             Submission& first = world.submission("first, asynchronous");
             Submission& next = world.submission("next, from the final notification");
             next.onNotify = [ended](int event) {
                 if (isFinal(event))
                     ended->open();
             };
             first.onNotify = [&world, &next](int event) {
                 if (isFinal(event))
                     world.submit(next, true);
             };
             world.submit(first, true);
             ended->wait();
             world.require(endedWith(next, ChannelEventSucceeded),
                           "a request handed over from a final notification did not succeed");
             world.deleteChannel();
         }},
        {"abort-racing-a-submission-from-a-final-notification",
         [](ScenarioWorld& world) {
             world.makeChannel(reportsProgress);
             auto handedOver = std::make_shared<ScheduledLatch>();
             auto ended = std::make_shared<ScheduledLatch>();
             Submission& first = world.submission("first, asynchronous");
             Submission& next = world.submission("next, from the final notification");
             next.onNotify = [ended](int event) {
                 if (isFinal(event))
                     ended->open();
             };
             first.onNotify = [&world, &next, handedOver](int event) {
                 if (isFinal(event)) {
                     world.submit(next, true);
                     handedOver->open();
                 }
             };
             long abortReturned = 0;
             const kelm_pthread_t aborter = world.execution.spawnHost([&] {
                 handedOver->wait();
                 world.channel->Abort();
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
             world.makeChannel();
             world.deleteChannel();
         }},
        {"delete-while-running",
         [](ScenarioWorld& world) {
             auto running = std::make_shared<ScheduledLatch>();
             auto proceed = std::make_shared<ScheduledLatch>();
             world.makeChannel([running, proceed](OstrelTest::ScriptedProcessor& processor, const std::string&) {
                 running->open();
                 proceed->wait();
                 processor.ReportProgress(1, 1);
             });
             Submission& request = world.submission("running at delete");
             world.submit(request, true);
             running->wait();
             world.deleteChannel();
             proceed->open();
         }},
        {"delete-while-caller-waits",
         [](ScenarioWorld& world) {
             auto running = std::make_shared<ScheduledLatch>();
             auto proceed = std::make_shared<ScheduledLatch>();
             world.makeChannel([running, proceed](OstrelTest::ScriptedProcessor& processor, const std::string&) {
                 running->open();
                 proceed->wait();
                 processor.ReportProgress(1, 1);
             });
             Submission& request = world.submission("waiting at delete");
             const kelm_pthread_t caller = world.execution.spawnHost([&] { world.submit(request, false); });
             running->wait();
             world.deleteChannel();
             proceed->open();
             world.execution.joinHost(caller);
             world.require(endedWith(request, ChannelEventFailed, KelmOstrel::ABORTED),
                           "a request running when its channel was deleted did not end as aborted");
         }},
        {"unload-after-delete",
         [](ScenarioWorld& world) {
             world.makeChannel(reportsProgress);
             Submission& request = world.submission("running at unload");
             world.submit(request, true);
             world.deleteChannel();
             // What the module's unload does, as the module has it: wait for the live workers.
             KelmOstrel::LiveWorkers::WaitUntilNone(std::chrono::seconds(10));
             world.execution.unloaded();
         }},
    };
    return bodies;
}

} // namespace

const std::vector<ScenarioPlan>& scenarioPlans()
{
    // Every schedule within three preemptions where that stays in the thousands; the two
    // largest get two, and randomized priority schedules on top.
    static const std::vector<ScenarioPlan> plans = {
        {"waiting-request", 3, 20000, 0, {}},
        {"asynchronous-request", 3, 20000, 0, {}},
        {"two-host-threads-submit", 3, 20000, 300, {"busy", "succeeded", "failed"}},
        {"abort-before-start", 3, 20000, 0, {"aborted"}},
        {"abort-during", 3, 20000, 0, {}},
        {"abort-from-notification", 3, 20000, 0, {}},
        {"abort-after-end", 3, 20000, 0, {}},
        {"abort-racing-a-waiting-request", 3, 20000, 300, {"aborted", "succeeded"}},
        {"submit-from-final-notification", 3, 20000, 0, {}},
        {"abort-racing-a-submission-from-a-final-notification", 2, 20000, 300, {"aborted", "succeeded"}},
        {"submit-from-final-of-waiting-request", 3, 20000, 0, {}},
        {"delete-while-idle", 3, 20000, 0, {}},
        {"delete-while-running", 3, 20000, 300, {}},
        {"delete-while-caller-waits", 2, 20000, 300, {}},
        {"unload-after-delete", 3, 20000, 300, {}},
    };
    return plans;
}

RunOutcome runScenario(const std::string& name, Chooser& chooser, std::set<std::string>* outcomes)
{
    const ScenarioBody& body = scenarioBodies().at(name);
    resetLiveWorkers();
    Execution* execution = new Execution(chooser);
    ScenarioWorld* world = new ScenarioWorld(*execution);
    activeWorld = world;
    const bool clean = execution->run([&] { body(*world); });
    RunOutcome outcome;
    outcome.failure = execution->failure();
    if (outcome.failure.empty())
        outcome.failure = world->check();
    outcome.lateReturn = execution->lateReturn();
    if (outcomes)
        outcomes->insert(world->outcomes.begin(), world->outcomes.end());
    // Threads left blocked still stand on both; a clean run has nothing left.
    if (clean) {
        activeWorld = nullptr;
        delete world;
        delete execution;
    }
    return outcome;
}

} // namespace OstrelSchedule

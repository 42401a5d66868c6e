/*
 * Records what each request is told during an execution and checks that record once the execution
 * is over. Submission::Notify stamps each notification from the world's sequence counter, which
 * submit and deleteChannel also advance, so events on different threads compare as plain numbers.
 * The destructor hooks report through activeWorld, which must therefore be set before a channel
 * exists and stay valid until its processor is destroyed. check() goes over the submissions, the
 * atomic writes, the channel and processor counts and the collected violations, and returns the
 * first fault as text.
 */
#include "ScenarioWorld.h"


#include <OstrelLAN/ErrorCategory.h>
#include <OstrelLAN/OstrelException.h>

namespace OstrelSchedule {

using KelmOstrel::ChannelEventFailed;
using KelmOstrel::ChannelEventProgress;
using KelmOstrel::ChannelEventStarted;
using KelmOstrel::ChannelEventSucceeded;
using KelmOstrel::OstrelException;

ScenarioWorld* activeWorld = nullptr;

// The processor can outlive its channel object, so the count is kept in the world and not in the
// channel.
ObservedProcessor::~ObservedProcessor() { ++activeWorld->processorsDestroyed; }

// The delegator base still exists at this point, so its processor pointer can be read. The pointer
// is only compared with others and never followed, because the processor may be gone by now.
ObservedChannel::BaseTeardown::~BaseTeardown() { activeWorld->baseTeardownBegins(channel.processor); }

namespace {

// Marks a submission's notification as running for as long as it runs.
class Notifying {
public:
    Notifying(Submission& request, KelmOstrel::NetChannel* channel, long since) : request(request)
    {
        request.notifyingChannel = channel;
        request.notifyingSince = since;
        request.notifyingThread = kelm_pthread_self();
    }
    // Being a destructor, this also resets the fields when onNotify leaves by an exception.
    ~Notifying()
    {
        request.notifyingChannel = nullptr;
        request.notifyingSince = 0;
        request.notifyingThread = 0;
    }
    Notifying(const Notifying&) = delete;
    Notifying& operator=(const Notifying&) = delete;

private:
    Submission& request;
};

} // namespace

void Submission::Notify(KelmOstrel::NetChannel* channel, int event)
{
    ScenarioWorld& world = *activeWorld;
    // The counter is raised before use, so the first stamp is 1 and 0 stays free to mean that no
    // notification is running.
    Notification notification{event, ++world.sequence, 0};
    Notifying notifying(*this, channel, notification.sequence);
    if (event == ChannelEventFailed) {
        // The processor is alive during every notification; the channel may already be deleted.
        try {
            processor->ThrowLastError();
        } catch (const OstrelException& error) {
            notification.category = error.category;
        }
    }
    // Stored before onNotify runs, because the hook may open a latch, and the thread it wakes
    // reads this record at once.
    notifications.push_back(notification);
    if (onNotify)
        onNotify(event);
}

// A refused request is one whose call threw before anything of it was notified.
bool isRefused(const Submission& request)
{
    // All three conditions matter: a waiting call whose request ran and failed also throws, but it
    // leaves notifications behind.
    return request.returned && request.threw && request.notifications.empty();
}

bool isFinal(int event) { return event == ChannelEventSucceeded || event == ChannelEventFailed; }

namespace {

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
    // Comes after the refusal test, which itself demands a returned call, so whatever gets here
    // either was notified of something, returned without throwing, or is still blocked.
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
            // With started, progress and failed recorded, the final one has index 2 and 2 + 1
            // equals the size, so it passes; one more entry after it would be reported.
            if (i + 1 != seen.size())
                return name + "notified after its final notification";
        } else if (seen[i].event == ChannelEventProgress && (i == 0 || seen[0].event != ChannelEventStarted)) {
            return name + "progress before its start";
        }
    }
    // Exactly one final notification also proves that the list is not empty, so back() is valid
    // below, and after the loop's checks it is the final one.
    if (finals != 1)
        return name + std::to_string(finals) + " final notifications";
    const Notification& last = seen.back();
    // Also a request that the channel's destruction ends before it ran.
    if (starts != 1)
        return name + std::to_string(starts) + " start notifications";
    // Only a waiting call can report the outcome itself, so its return must be stamped later than
    // the final notification, and what it threw must match that notification's category. An
    // asynchronous call returns without knowing the outcome.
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

} // namespace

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
    // Comparable only when the workers have finished and the scenario has deleted each channel it
    // made; a processor left over or destroyed twice makes the counts differ.
    if (processorsDestroyed != channelsMade)
        return std::to_string(channelsMade) + " channels made, " + std::to_string(processorsDestroyed) +
               " processors destroyed";
    if (!violations.empty())
        return violations.front();
    return std::string();
}

// If a notification started at sequence 4 and the delete at 5, that notification must have
// returned by now. One that started at 6 is ignored, and so is one on the current thread, since a
// delete made from inside a notification cannot wait for that notification to return.
void ScenarioWorld::baseTeardownBegins(const ObservedProcessor* of)
{
    for (const auto& request : submissions) {
        if (request->processor == of && request->notifyingSince != 0 && request->notifyingSince < deleteBegan &&
            request->notifyingThread != kelm_pthread_self())
            violations.push_back("request '" + request->label +
                                 "': the channel's bases were torn down while a notification that was running "
                                 "when the delete began had not returned");
    }
}

// The category counts only for a failed end, so callers asking for success can leave it at its
// default.
bool endedWith(const Submission& request, int event, int category)
{
    return !request.notifications.empty() && request.notifications.back().event == event &&
           (event != ChannelEventFailed || request.notifications.back().category == category);
}

} // namespace OstrelSchedule

/*
 * Carries one planned request from its creation to the check of its result. submit() makes the
 * channel call, notified() records each event and acts inside it as the plan says, and verify()
 * compares the record and the data with what the site holds. The calling thread and the notifying
 * one meet in the fields under `mutex`, and `changed` wakes whoever waits for the request to
 * settle. verify() may run only once the request has settled, because it reads the results and
 * then drops them. A plan can name a next request, which is handed over from inside the final
 * notification or marked as never submitted.
 */
#include "StressRequest.h"

#include <OstrelLAN/ErrorCategory.h>
#include <OstrelLAN/OstrelException.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

using namespace KelmOstrel;

namespace OstrelTest {

namespace {

struct KindName {
    RequestKind kind;
    const char* name;
};

// The names are also compared with what GetCurrentOperation reports for a waiting request, so they
// must keep the channel's own spelling.
const KindName kKindNames[] = {
    {RequestKind::OpenConnection, "OpenConnection"}, {RequestKind::CloseConnection, "CloseConnection"},
    {RequestKind::GetData, "GetData"},               {RequestKind::PutData, "PutData"},
    {RequestKind::RemoteCopy, "RemoteCopy"},         {RequestKind::GetFileSize, "GetFileSize"},
    {RequestKind::FileNameExists, "FileNameExists"}, {RequestKind::IsDirectory, "IsDirectory"},
    {RequestKind::GetTimeStamp, "GetTimeStamp"},     {RequestKind::GetDirListing, "GetDirListing"},
    {RequestKind::GetCWD, "GetCWD"},                 {RequestKind::MkDir, "MkDir"},
};

const char* eventName(int event)
{
    switch (event) {
    case ChannelEventStarted: return "Started";
    case ChannelEventSucceeded: return "Succeeded";
    case ChannelEventFailed: return "Failed";
    case ChannelEventProgress: return "Progress";
    default: return "?";
    }
}

bool isFinal(int event)
{
    return event == ChannelEventSucceeded || event == ChannelEventFailed;
}

// The errors with which a channel may turn a request down before it starts. ALREADY_CONNECTED is a
// proper answer to OpenConnection alone.
bool isRefusal(int category, RequestKind kind)
{
    return category == BUSY || category == NOT_CONNECTED
        || (category == ALREADY_CONNECTED && kind == RequestKind::OpenConnection);
}

std::string categoryText(int category)
{
    // A negative category stands for no error throughout this code.
    return category < 0 ? std::string("none") : std::string(errorCategoryName(category));
}

// Started, three Progress and Succeeded become "[Started Progressx3 Succeeded]"; no events give
// "[]".
std::string eventsText(const std::vector<int>& events)
{
    // Runs of progress are shown as a count, so that a long transfer stays one line.
    std::string text;
    for (std::size_t i = 0; i < events.size();) {
        std::size_t run = 1;
        // Other events never join a run, so a repeated Started or final event stays visible twice.
        while (events[i] == ChannelEventProgress && i + run < events.size() && events[i + run] == ChannelEventProgress)
            ++run;
        text += text.empty() ? "" : " ";
        text += eventName(events[i]);
        if (run > 1)
            text += "x" + std::to_string(run);
        i += run;
    }
    return "[" + text + "]";
}

// When one text is a prefix of the other, the difference is put at the end of the shorter: "abc"
// against "abcde" gives 3 bytes instead of 5, first difference at byte 3.
std::string firstDifference(const std::string& got, const std::string& expected)
{
    std::size_t at = 0;
    while (at < got.size() && at < expected.size() && got[at] == expected[at])
        ++at;
    return std::to_string(got.size()) + " bytes instead of " + std::to_string(expected.size())
        + ", first difference at byte " + std::to_string(at);
}

} // namespace

const char* operationName(RequestKind kind)
{
    for (const KindName& entry : kKindNames)
        if (entry.kind == kind)
            return entry.name;
    return "?";
}

bool isOperationName(const std::string& name)
{
    return std::any_of(std::begin(kKindNames), std::end(kKindNames),
                       [&](const KindName& entry) { return name == entry.name; });
}

void RequestListener::Notify(NetChannel* channel, int event)
{
    // Copied under the lock and used outside it: the copy keeps the request alive through the
    // notification, and the listener's lock is not held while the request calls the channel or
    // submits its successor.
    std::shared_ptr<StressRequest> notified;
    {
        std::lock_guard<std::mutex> lock(mutex);
        notified = request;
    }
    // The pointer is empty once verify() has let the request go, so anything that arrives later is
    // reported by its id alone.
    if (notified)
        notified->notified(channel, event);
    else
        failures.add("request #" + std::to_string(id) + ": a " + eventName(event)
                     + " notification long after its final one");
}

// The listener needs a shared pointer to the request, which does not exist until the constructor
// is done, hence the two steps. The two then own each other until verify() breaks the circle.
std::shared_ptr<StressRequest> StressRequest::create(std::uint64_t id, std::size_t slotIndex, RequestPlan plan,
                                                     StressSite& site)
{
    auto request = std::make_shared<StressRequest>(id, slotIndex, std::move(plan), site);
    request->listener = std::make_shared<RequestListener>(request, site.failures, id);
    return request;
}

StressRequest::StressRequest(std::uint64_t id, std::size_t slotIndex, RequestPlan plan, StressSite& site)
    : requestId(id), slotIndex(slotIndex), plan(std::move(plan)), site(site)
{
    // The parameter of the same name has been moved from by now, so the member must be named
    // through `this`.
    input.str(this->plan.payload);
}

// The request's id makes the name its own, so no two requests of the run write to the same
// destination. Kinds that create nothing get an empty name.
std::string StressRequest::destinationName() const
{
    switch (plan.kind) {
    case RequestKind::PutData: return "out/put-" + std::to_string(requestId) + ".bin";
    case RequestKind::RemoteCopy: return "out/copy-" + std::to_string(requestId) + ".bin";
    case RequestKind::MkDir: return "out/dir-" + std::to_string(requestId);
    default: return std::string();
    }
}

// Results go into members, not locals, because an asynchronous request still writes to them after
// this call has returned.
void StressRequest::call(NetChannel& channel, NetChannelListener* listener, bool asynchronous)
{
    // Looked up for every kind, so plan.source must be a valid index even where the operation uses
    // no source.
    const Kelm::URI source(site.sourceNames[plan.source]);
    switch (plan.kind) {
    case RequestKind::OpenConnection: channel.OpenConnection(site.folder.uri(), listener, asynchronous); break;
    case RequestKind::CloseConnection: channel.CloseConnection(listener, asynchronous); break;
    case RequestKind::GetData: channel.GetData(source, output, listener, asynchronous); break;
    case RequestKind::PutData:
        channel.PutData(input, Kelm::URI(destinationName()), plan.exclusive, listener, asynchronous);
        break;
    case RequestKind::RemoteCopy:
        channel.RemoteCopy(source, Kelm::URI(destinationName()), listener, asynchronous);
        break;
    case RequestKind::GetFileSize: channel.GetFileSize(source, size, listener, asynchronous); break;
    case RequestKind::FileNameExists: channel.FileNameExists(source, flag, listener, asynchronous); break;
    case RequestKind::IsDirectory: channel.IsDirectory(Kelm::URI("sources/"), flag, listener, asynchronous); break;
    case RequestKind::GetTimeStamp:
        channel.GetTimeStamp(source, created, modified, accessed, listener, asynchronous);
        break;
    case RequestKind::GetDirListing:
        channel.GetDirListing(Kelm::URI("sources/"), entries, 1, listener, asynchronous);
        break;
    case RequestKind::GetCWD: channel.GetCWD(directory, listener, asynchronous); break;
    case RequestKind::MkDir: channel.MkDir(Kelm::URI(destinationName()), listener, asynchronous); break;
    }
}

void StressRequest::submit(NetChannel& channel, unsigned channelGeneration)
{
    // Taken now: once the call has returned, the request may be verified, and its plan
    // dropped, by another thread.
    const std::shared_ptr<StressRequest> next = plan.next;
    {
        // Recorded before the call, since the first notification may come before the call returns
        // and needs the generation to find its channel. The lock is released again because
        // notified() takes it too, and a waiting call would otherwise block on its own
        // notifications.
        std::lock_guard<std::mutex> lock(mutex);
        generation = channelGeneration;
        handedOver = true;
    }
    bool threw = false;
    int category = -1;
    try {
        call(channel, listener.get(), plan.asynchronous);
    } catch (const OstrelException& error) {
        threw = true;
        category = error.category;
    } catch (...) {
        threw = true;
        fail("the call threw something other than an OstrelException");
    }
    bool returnedEarly = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        callReturned = true;
        callThrew = threw;
        callCategory = category;
        // No events at all means that a waiting call was refused or never notified, which
        // verifyNotifications() judges; only a request that started without finishing is early.
        returnedEarly = !plan.asynchronous && !events.empty() && !finished;
        changed.notify_all();
    }
    if (returnedEarly)
        fail("the waiting call returned before its final notification had run");
    // A refused asynchronous request gets no final notification from which to hand over its
    // successor, so the successor is settled here.
    if (next && (threw || !plan.asynchronous))
        next->markNeverSubmitted();
}

// Settles a request that nobody will hand over, and everything chained behind it; otherwise
// waiting for all requests would last until the deadline.
void StressRequest::markNeverSubmitted()
{
    std::shared_ptr<StressRequest> next;
    {
        std::lock_guard<std::mutex> lock(mutex);
        neverSubmitted = true;
        // Copied so that this lock is released before the next request's is taken: only one
        // request is locked at a time along the chain.
        next = plan.next;
        changed.notify_all();
    }
    if (next)
        next->markNeverSubmitted();
}

void StressRequest::notified(NetChannel* channel, int event)
{
    int progressIndex = 0;
    unsigned channelGeneration = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (finished)
            fail(std::string("a ") + eventName(event) + " notification after the final one");
        else if (events.empty() && event != ChannelEventStarted)
            fail(std::string("the first notification is ") + eventName(event) + ", not Started");
        else if (!events.empty() && event == ChannelEventStarted)
            fail("a second Started notification");
        // Recorded even when it broke the order, so that later reports show the whole sequence.
        events.push_back(event);
        if (event == ChannelEventProgress)
            progressIndex = ++progressCount;
        channelGeneration = generation;
    }

    // The channel may be gone (the host destroyed it mid-request): it is called only while
    // the run knows that it still exists, and only the pointer it was given is used.
    ChannelSlot::Use use = site.slots[slotIndex]->use(channelGeneration);
    if (use && channel != &*use)
        fail("notified with a channel pointer other than the channel's own");
    if (use && channel == &*use) {
        if (event == ChannelEventStarted)
            actInStarted(*channel);
        else if (event == ChannelEventProgress)
            actInProgress(*channel, progressIndex);
        else if (isFinal(event))
            actInFinal(*channel, event, channelGeneration);
    } else if (isFinal(event) && plan.next) {
        // Without a channel to call, the successor cannot be handed over.
        plan.next->markNeverSubmitted();
    }

    // Marked last, after the actions above. An asynchronous request settles by this flag, and
    // verify() on another thread would otherwise drop plan.next or read the final error while
    // actInFinal() is still at work.
    if (isFinal(event)) {
        std::lock_guard<std::mutex> lock(mutex);
        finished = true;
        changed.notify_all();
    }
}

void StressRequest::actInStarted(NetChannel& channel)
{
    // Zero stands for the Started notification and n for the nth progress notification. Progress
    // is counted from 1, so zero never matches there.
    if (plan.abortAtNotification == 0)
        channel.Abort();
}

void StressRequest::actInProgress(NetChannel& channel, int progressIndex)
{
    double done = 0.0, total = 0.0;
    channel.GetProgress(done, total);
    bool backwards = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Equal values are allowed; only a smaller one counts as going backwards.
        backwards = done < lastDone;
        lastDone = done;
    }
    // A total of -1 is accepted beside any `done` that is not negative: (10, -1) passes, (10, 5)
    // does not.
    if (done < 0.0 || (total != -1.0 && (total < 0.0 || done > total)))
        fail("progress (" + std::to_string(done) + ", " + std::to_string(total) + ") is out of range");
    if (backwards)
        fail("progress went backwards to " + std::to_string(done));
    if (plan.abortAtNotification == progressIndex)
        channel.Abort();
}

void StressRequest::actInFinal(NetChannel& channel, int event, unsigned channelGeneration)
{
    // Reliable only from or after the final notification: read it here.
    int category = -1;
    try {
        channel.ThrowLastError();
    } catch (const OstrelException& error) {
        category = error.category;
    }
    // An error must be stored exactly when the event is Failed; a success with an error and a
    // failure without one are both reported.
    if ((category >= 0) != (event == ChannelEventFailed))
        fail(std::string("ThrowLastError in the ") + eventName(event) + " notification gave "
             + categoryText(category));

    std::string operation, first, second;
    channel.GetCurrentOperation(operation, first, second);
    // An asynchronous request has already given up its place as the current operation here, while
    // a waiting one keeps it until its call returns.
    if (plan.asynchronous && (operation != "No Operation" || first != "n/a" || second != "n/a"))
        fail("inside its own final notification an asynchronous request still shows as " + operation);
    if (!plan.asynchronous && operation != operationName(plan.kind))
        fail("inside its final notification a waiting request shows as " + operation);

    if (plan.probeSubmissionFromFinal) {
        // An asynchronous request is no longer current here, so only the waiting form is
        // refused; a waiting request is still current, so every submission is BUSY.
        const Kelm::URI probe(site.sourceNames[0]);
        int refusal = -1;
        try {
            // The probe uses the opposite form to the request's own. Its flag is not a local, so
            // that a probe accepted by mistake as asynchronous does not write to a variable that
            // is gone.
            channel.FileNameExists(probe, probeFlag, nullptr, !plan.asynchronous);
        } catch (const OstrelException& error) {
            refusal = error.category;
        }
        const bool expected = plan.asynchronous ? (refusal == INVALID_ARGUMENT || refusal == NOT_CONNECTED)
                                                : (refusal == BUSY);
        if (!expected)
            fail(std::string("a ") + (plan.asynchronous ? "waiting" : "asynchronous")
                 + " submission from the final notification gave " + categoryText(refusal));
    }

    {
        std::lock_guard<std::mutex> lock(mutex);
        // Kept with a flag of its own, since -1 alone could mean either no error or an error that
        // was never read.
        finalCategory = category;
        finalErrorRead = true;
    }
    // Comes after all the queries above, because the successor's call may change the channel's
    // current operation and stored error. It gets the same generation, as the caller's Use keeps
    // the channel in place.
    if (plan.next)
        plan.next->submit(channel, channelGeneration);
}

// Takes no lock, so that it can be called with `mutex` held, as many checks here do. It reads only
// parts of the plan that verify() leaves in place.
void StressRequest::fail(const std::string& what)
{
    site.failures.add("request #" + std::to_string(requestId) + " " + operationName(plan.kind)
                      + (plan.asynchronous ? " (asynchronous)" : " (waiting)") + " on channel "
                      + std::to_string(slotIndex) + ": " + what);
}

// A waiting request is settled when its call has returned. An asynchronous one also needs its
// final notification, unless the call threw. The return is required in both cases, because the
// final notification can overtake it. waitSettled() repeats this condition and must be changed
// along with it.
bool StressRequest::settled()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (neverSubmitted)
        return true;
    if (!callReturned)
        return false;
    return !plan.asynchronous || callThrew || finished;
}

bool StressRequest::waitSettled(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_until(lock, deadline, [this] {
        return neverSubmitted || (callReturned && (!plan.asynchronous || callThrew || finished));
    });
}

bool StressRequest::wasAccepted()
{
    std::lock_guard<std::mutex> lock(mutex);
    // One notification is enough to show that the channel took the request and knows its listener.
    return !events.empty();
}

bool StressRequest::succeeded()
{
    std::lock_guard<std::mutex> lock(mutex);
    return !events.empty() && events.back() == ChannelEventSucceeded && !callThrew;
}

bool StressRequest::refusedWith(int category)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Without the test for events, a waiting call that started and then failed would look refused,
    // since it throws as well.
    return callThrew && events.empty() && callCategory == category;
}

std::string StressRequest::describe()
{
    std::lock_guard<std::mutex> lock(mutex);
    // The order matters: each state is reached only when the ones above it are ruled out, so a
    // waiting call that threw after its notifications shows as finished, not as refused.
    std::string state = neverSubmitted ? "never handed over"
        : !handedOver                  ? "not yet handed over"
        : !callReturned                ? "call not returned"
        : callThrew && events.empty()  ? "refused with " + categoryText(callCategory)
        : finished                     ? "finished"
                                       : "waiting for its final notification";
    return "request #" + std::to_string(requestId) + " " + operationName(plan.kind)
        + (plan.asynchronous ? " (asynchronous)" : " (waiting)") + " on channel " + std::to_string(slotIndex)
        + " generation " + std::to_string(generation) + ": " + state + ", notifications " + eventsText(events);
}

// Expects a settled request and is meant to run once. The outcome is checked only for a request
// with notifications, because verifyOutcome() reads the last event.
void StressRequest::verify()
{
    if (verifyNotifications())
        verifyOutcome();
    // Only the record of what happened stays: the transfer's data is dropped.
    std::lock_guard<std::mutex> lock(mutex);
    // Swapped out, not emptied: an emptied stream keeps its buffer's capacity.
    std::ostringstream().swap(output);
    std::istringstream().swap(input);
    plan.payload.clear();
    plan.payload.shrink_to_fit();
    entries.clear();
    entries.shrink_to_fit();
    // Lets go of the chain, so that a verified request does not keep its successors and their data
    // in memory.
    plan.next.reset();
    // Ends the shared ownership between request and listener; without it neither would ever be
    // freed. From here on Notify() reports a late notification as a failure.
    listener->release();
}

// Counts the request as never handed over, refused or accepted, and returns true only when there
// is an outcome to check.
bool StressRequest::verifyNotifications()
{
    std::vector<int> kinds;
    {
        std::lock_guard<std::mutex> lock(mutex);
        kinds = events;
        if (neverSubmitted) {
            if (!events.empty())
                fail("notified although it was never handed over: " + eventsText(events));
            site.counts.neverHandedOver++;
            return false;
        }
        // An asynchronous call throws only to refuse, as later errors come through its
        // notification. A waiting call also throws for a failed operation: ABORTED after [Started
        // Failed] is an outcome, while ABORTED without events is a refusal, and one that
        // isRefusal() does not allow.
        const bool refused = plan.asynchronous ? callThrew : (callThrew && events.empty());
        if (refused) {
            site.counts.refused++;
            if (!events.empty())
                fail("refused with " + categoryText(callCategory) + " yet notified " + eventsText(events));
            else if (!isRefusal(callCategory, plan.kind))
                fail("refused with " + categoryText(callCategory));
            return false;
        }
        if (!plan.asynchronous && events.empty()) {
            fail("a waiting call returned without any notification");
            return false;
        }
    }
    site.counts.accepted++;
    verifyEvents(kinds);
    return !kinds.empty();
}

// [Started Succeeded] is the shortest sequence that passes; a lone Started fails the size test.
void StressRequest::verifyEvents(std::vector<int>& kinds)
{
    const std::string shown = eventsText(kinds);
    if (kinds.size() < 2 || kinds.front() != ChannelEventStarted || !isFinal(kinds.back())) {
        fail("notifications are not Started, progress, one final: " + shown);
        return;
    }
    // The first and last events are already checked, so only those between them are looked at.
    for (std::size_t i = 1; i + 1 < kinds.size(); ++i)
        if (kinds[i] != ChannelEventProgress)
            fail("notifications are not Started, progress, one final: " + shown);
}

void StressRequest::verifyOutcome()
{
    bool success = false;
    int category = -1;
    {
        std::lock_guard<std::mutex> lock(mutex);
        success = events.back() == ChannelEventSucceeded;
        if (!plan.asynchronous) {
            // The two disagree when these flags are equal: it threw although the event was
            // Succeeded, or returned although it was Failed.
            if (callThrew == success)
                fail("the waiting call " + std::string(callThrew ? "threw " + categoryText(callCategory) : "returned")
                     + " yet its final notification was " + eventName(events.back()));
            if (finalErrorRead && callThrew && callCategory != finalCategory)
                fail("the waiting call threw " + categoryText(callCategory) + ", the stored error is "
                     + categoryText(finalCategory));
            category = callCategory;
        } else {
            // When the channel could not be called in the final notification, no error was read. A
            // failure is then taken as ABORTED, the result of a channel replaced in the middle of
            // a request.
            category = finalErrorRead ? finalCategory : (success ? -1 : ABORTED);
        }
        if (!success && category != ABORTED)
            fail("ended with " + categoryText(category) + "; only ABORTED may end a request of this run");
        // The planned progress notification may never have come: with an abort planned at the
        // third and only two received, the request was free to succeed.
        const bool abortedInListener = plan.abortAtNotification == 0
            || (plan.abortAtNotification > 0 && progressCount >= plan.abortAtNotification);
        // Asked only if the final notification could still use the channel. A generation once
        // replaced does not return, so the channel was usable at the earlier notification too and
        // Abort was really called.
        if (abortedInListener && finalErrorRead && success)
            fail("aborted from its own listener, yet it succeeded");
    }
    if (success)
        site.counts.succeeded++;
    else
        site.counts.aborted++;

    const std::string source = plan.kind == RequestKind::OpenConnection || plan.kind == RequestKind::CloseConnection
        ? std::string()
        : site.sourceContents[plan.source];
    switch (plan.kind) {
    case RequestKind::GetData: {
        const std::string got = output.str();
        if (success && got != source)
            fail("GetData copied " + firstDifference(got, source));
        // An abort may cut the copy short but not alter it: after 4096 of 12288 bytes, those 4096
        // must equal the start of the source. Output longer than the source fails as well.
        if (!success && source.compare(0, got.size(), got) != 0)
            fail("an aborted GetData wrote what is not a prefix of the file: " + firstDifference(got, source));
        break;
    }
    case RequestKind::PutData: verifyDestination(plan.payload, success); break;
    case RequestKind::RemoteCopy: verifyDestination(source, success); break;
    case RequestKind::GetFileSize:
        if (success && size != source.size())
            fail("GetFileSize gave " + std::to_string(size) + " for " + std::to_string(source.size()) + " bytes");
        break;
    case RequestKind::FileNameExists:
    case RequestKind::IsDirectory:
        // Both kinds ask about things the site set up itself, a source file and the sources
        // folder, so the only right answer is true.
        if (success && !flag)
            fail("an existing object was reported missing");
        break;
    case RequestKind::GetTimeStamp:
        if (success && modified.GetValue() == 0)
            fail("GetTimeStamp gave no last-write time");
        break;
    case RequestKind::GetDirListing: {
        std::set<std::string> expected, listed;
        for (const std::string& name : site.sourceNames)
            expected.insert(name.substr(name.rfind('/') + 1));
        for (const DirEntry& entry : entries) {
            const std::string name = entry.name.ToString(false);
            // Applies to an aborted listing too: it may be incomplete, but may not repeat or
            // invent a name. Completeness is required only on success, below.
            if (!listed.insert(name).second || !expected.count(name))
                fail("the listing holds an unexpected or repeated name " + name);
        }
        if (success && listed != expected)
            fail("the listing has " + std::to_string(listed.size()) + " of the " + std::to_string(expected.size())
                 + " files");
        break;
    }
    case RequestKind::GetCWD:
        // The working directory must be the folder that OpenConnection was given, as no request of
        // this kind of run changes it.
        if (success && directory.ToString(false) != site.folder.uri().ToString(false))
            fail("GetCWD gave " + directory.ToString(false));
        break;
    case RequestKind::MkDir: {
        std::error_code error;
        const std::filesystem::path made = site.folder.path(destinationName());
        if (success && !std::filesystem::is_directory(made, error))
            fail("MkDir succeeded but made no directory");
        // Tried after an abort as well, since the directory may have been made before the abort
        // took effect. The error is ignored because there may be nothing to remove.
        std::filesystem::remove(made, error);
        break;
    }
    case RequestKind::OpenConnection:
    case RequestKind::CloseConnection: break;
    }
}

// A transfer either completed or left nothing. One that ends ABORTED after its last block
// was written is complete: the abort replaced its success.
void StressRequest::verifyDestination(const std::string& expected, bool success)
{
    const std::string name = destinationName();
    if (!site.folder.exists(name)) {
        if (success)
            fail("succeeded but left no destination file");
        return;
    }
    const std::string written = site.folder.readFile(name);
    // The content must be complete even for an aborted transfer; a shorter file is a partial
    // destination, not a tolerated prefix as in GetData.
    if (written != expected)
        fail(std::string(success ? "the destination holds " : "aborted and left a partial destination: ")
             + firstDifference(written, expected));
    std::error_code error;
    // Removed once checked, so that the output folder does not grow with the number of requests.
    std::filesystem::remove(site.folder.path(name), error);
}

} // namespace OstrelTest

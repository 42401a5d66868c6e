#ifndef OSTREL_TESTS_STRESS_STRESSREQUEST_H
#define OSTREL_TESTS_STRESS_STRESSREQUEST_H

#include "StressSite.h"

#include <OstrelLAN/NetChannel.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace OstrelTest {

enum class RequestKind {
    OpenConnection,
    CloseConnection,
    GetData,
    PutData,
    RemoteCopy,
    GetFileSize,
    FileNameExists,
    IsDirectory,
    GetTimeStamp,
    GetDirListing,
    GetCWD,
    MkDir
};

const char* operationName(RequestKind kind);
bool isOperationName(const std::string& name);

class StressRequest;

// The listener that a channel holds for one request. It outlives the request's record, which
// is dropped once verified, so that a faulty channel that notifies again is reported, not a
// use of freed memory.
class RequestListener : public KelmOstrel::NetChannelListener {
public:
    RequestListener(std::shared_ptr<StressRequest> request, FailureLog& failures, std::uint64_t id)
        : request(std::move(request)), failures(failures), id(id)
    {
    }
    void Notify(KelmOstrel::NetChannel* channel, int event) override;
    // The record is verified: from now on every notification is a fault.
    void release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        request.reset();
    }

private:
    std::mutex mutex;
    std::shared_ptr<StressRequest> request;
    FailureLog& failures;
    const std::uint64_t id;
};

// What a request does and what its listener does while it runs, chosen from the seed.
struct RequestPlan {
    RequestKind kind = RequestKind::GetCWD;
    bool asynchronous = false;
    std::size_t source = 0;       // which source file, for the kinds that read one
    bool exclusive = false;       // PutData
    std::string payload;          // PutData's input
    // Abort from inside the listener at this notification: 0 the started one, n the n-th
    // progress one; -1 never.
    int abortAtNotification = -1;
    // From the final notification: a waiting submission (refused with INVALID_ARGUMENT) for an
    // asynchronous request, an asynchronous one (refused with BUSY) for a waiting request.
    bool probeSubmissionFromFinal = false;
    // Handed over asynchronously from this request's final notification (asynchronous only).
    std::shared_ptr<StressRequest> next;
};

// One request of the run: records every notification, acts as the plan says from inside
// them, and checks at the end that nothing was lost or damaged.
class StressRequest {
public:
    static std::shared_ptr<StressRequest> create(std::uint64_t id, std::size_t slotIndex, RequestPlan plan,
                                                 StressSite& site);
    StressRequest(std::uint64_t id, std::size_t slotIndex, RequestPlan plan, StressSite& site);

    // Hands the request to `channel` of the given generation, waiting or not as planned.
    void submit(KelmOstrel::NetChannel& channel, unsigned generation);
    // The request was never handed over (its channel was being replaced).
    void markNeverSubmitted();

    void notified(KelmOstrel::NetChannel* channel, int event);
    const std::shared_ptr<RequestListener>& channelListener() const { return listener; }

    // Settled: refused, never handed over, or ended with its final notification and
    // (for a waiting call) returned. False when the deadline passed first.
    bool waitSettled(std::chrono::steady_clock::time_point deadline);
    bool settled();

    // Checks the notifications and the outcome, and what it left on disk; then drops
    // what it held for the transfer. Called once, when settled.
    void verify();

    // One line for the watchdog's report.
    std::string describe();

    std::uint64_t id() const { return requestId; }
    bool wasAccepted();
    bool refusedWith(int category);
    bool succeeded();

private:
    void call(KelmOstrel::NetChannel& channel, KelmOstrel::NetChannelListener* listener, bool asynchronous);
    void actInStarted(KelmOstrel::NetChannel& channel);
    void actInProgress(KelmOstrel::NetChannel& channel, int progressIndex);
    void actInFinal(KelmOstrel::NetChannel& channel, int event, unsigned channelGeneration);
    void fail(const std::string& what);
    std::string destinationName() const;
    bool verifyNotifications();
    void verifyEvents(std::vector<int>& kinds);
    void verifyOutcome();
    void verifyDestination(const std::string& expected, bool success);

    const std::uint64_t requestId;
    const std::size_t slotIndex;
    std::shared_ptr<RequestListener> listener;
    RequestPlan plan;
    StressSite& site;

    std::mutex mutex;
    std::condition_variable changed;
    unsigned generation = 0;
    bool handedOver = false;       // submit was called
    bool callReturned = false;     // submit finished (returned or threw)
    bool neverSubmitted = false;
    bool callThrew = false;
    int callCategory = -1;         // the category the call threw
    std::vector<int> events;
    int progressCount = 0;
    bool finished = false;
    int finalCategory = -1;        // stored error read in the final notification; -1 none read
    bool finalErrorRead = false;
    double lastDone = 0.0;

    // The request's results and streams: used in place by the worker.
    std::ostringstream output;
    std::istringstream input;
    bool flag = false;
    std::uint64_t size = 0;
    Kelm::TimeStamp created, modified, accessed;
    KelmOstrel::DirListing entries;
    Kelm::URI directory;
    bool probeFlag = false;
};

} // namespace OstrelTest

#endif

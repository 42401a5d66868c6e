#include "host/StepPool.h"

#include "host/BriefWatch.h"
#include "host/Session.h"

#include <Kelm/Processors.h>
#include <OstrelLAN/OstrelException.h>

#include <algorithm>

namespace OstrelClient {

namespace {

// Each channel keeps two processors busy while it waits (its caller and its worker watch
// for each other); beyond three, more only helped on a file system in memory, not on disk.
constexpr unsigned kMostExtraChannels = 3;
constexpr unsigned kFewestExtraChannels = 2;
// Steps handed to the channels ahead of the walk, each: enough that a channel never waits
// for the walk, few enough not to hold many files open. The walk, once it has to wait,
// sleeps until half of them have ended, and is then woken once for all of them.
constexpr std::size_t kStepsAheadPerChannel = 4;

// The turn of a step run at once, on the caller's thread: every step before it has ended,
// and well, or the walk would have stopped.
class ImmediateTurn : public StepTurn {
public:
    bool awaitTurn() const override { return true; }
};

// The first index from `prefix` on that `marks` has not marked.
std::size_t markedUpTo(const std::vector<bool>& marks, std::size_t prefix)
{
    while (prefix < marks.size() && marks[prefix])
        ++prefix;
    return prefix;
}

} // namespace

struct StepPool::Batch::Turn : StepTurn {
    Turn(Batch& batch, std::size_t index) : batch(batch), index(index) {}
    bool awaitTurn() const override
    {
        {
            std::lock_guard<std::mutex> guard(batch.pool.lock);
            batch.settle(index);
        }
        auto come = [&] { return batch.settledPrefix.load() >= index; };
        if (!watchBriefly(come)) {
            std::unique_lock<std::mutex> guard(batch.pool.lock);
            ++batch.pool.turnSleepers;
            batch.pool.stepsEnded.wait(guard, come);
            --batch.pool.turnSleepers;
        }
        return batch.firstFailed.load() > index;
    }
    Batch& batch;
    std::size_t index;
};

StepPool::StepPool(Session& session, unsigned extraChannels, std::size_t stepsBeforeChannels)
    : own(session), channelsWanted(extraChannels), stepsBeforeChannels(stepsBeforeChannels)
{
    if (stepsBeforeChannels == 0)
        openChannels();
}

void StepPool::openChannels()
{
    const unsigned wanted = channelsWanted;
    channelsWanted = 0;
    for (unsigned made = 0; made < wanted; ++made) {
        try {
            std::unique_ptr<Session> other = own.sibling();
            if (!other)
                break;
            sessions.push_back(std::move(other));
        } catch (const KelmOstrel::OstrelException&) {
            // The walk goes on with the channels it has, the session's own at least.
            break;
        }
    }
    try {
        for (const std::unique_ptr<Session>& other : sessions)
            threads.emplace_back([this, &other] { serve(*other); });
    } catch (...) {
        {
            std::lock_guard<std::mutex> guard(lock);
            stopping = true;
        }
        stepsWaiting.notify_all();
        for (std::thread& thread : threads)
            thread.join();
        throw;
    }
}

StepPool::~StepPool()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        stopping = true;
    }
    stepsWaiting.notify_all();
    for (std::thread& thread : threads)
        thread.join();
}

unsigned StepPool::extraChannelsFor(const Session& session)
{
    if (session.drawsProgress() || !session.canMakeSiblings())
        return 0;
    // The walk's thread takes one processor, each channel two: its caller and its worker.
    // One channel more only moves the copies to another thread, at the cost of handing them over.
    const unsigned channels = std::min(kMostExtraChannels, (Kelm::processorsAvailable() - 1) / 2);
    return channels >= kFewestExtraChannels ? channels : 0;
}

void StepPool::serve(Session& session)
{
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
        if (waiting.empty() && !stopping) {
            ++idleThreads;
            stepsWaiting.wait(guard, [&] { return stopping || !waiting.empty(); });
            --idleThreads;
        }
        if (waiting.empty())
            return;
        Job job = std::move(waiting.front());
        waiting.pop_front();
        guard.unlock();
        std::exception_ptr failure;
        try {
            Batch::Turn turn(*job.batch, job.index);
            job.step(session, turn);
        } catch (...) {
            failure = std::current_exception();
        }
        // The step and what it captured go before the batch hears of its end.
        job.step = nullptr;
        guard.lock();
        job.batch->end(job.index, failure);
    }
}

StepPool::Batch::Batch(StepPool& pool) : pool(pool) {}

StepPool::Batch::~Batch()
{
    std::unique_lock<std::mutex> guard(pool.lock);
    dropWaiting();
    waitForInFlight(guard, 0);
}

void StepPool::Batch::end(std::size_t index, std::exception_ptr stepFailure)
{
    ended[index] = true;
    ++endedCount;
    if (stepFailure && index < firstFailed.load()) {
        failure = stepFailure;
        firstFailed.store(index);
    }
    endedPrefix.store(markedUpTo(ended, endedPrefix.load()));
    settle(index);
    if (wakeAtInFlight != kAwake && inFlight() <= wakeAtInFlight)
        pool.stepsEnded.notify_all();
}

void StepPool::Batch::settle(std::size_t index)
{
    if (settled[index])
        return;
    settled[index] = true;
    settledPrefix.store(markedUpTo(settled, settledPrefix.load()));
    if (pool.turnSleepers > 0)
        pool.stepsEnded.notify_all();
}

void StepPool::Batch::dropWaiting()
{
    auto mine = [&](const Job& job) { return job.batch == this; };
    std::vector<std::size_t> dropped;
    for (const Job& job : pool.waiting)
        if (mine(job))
            dropped.push_back(job.index);
    pool.waiting.erase(std::remove_if(pool.waiting.begin(), pool.waiting.end(), mine), pool.waiting.end());
    for (std::size_t index : dropped)
        end(index, nullptr);
}

void StepPool::Batch::waitForInFlight(std::unique_lock<std::mutex>& guard, std::size_t most)
{
    if (inFlight() <= most)
        return;
    guard.unlock();
    const bool seen = watchBriefly([&] { return endedPrefix.load() + most >= submitted; });
    guard.lock();
    if (seen && inFlight() <= most)
        return;
    wakeAtInFlight = most;
    pool.stepsEnded.wait(guard, [&] { return inFlight() <= most; });
    wakeAtInFlight = kAwake;
}

void StepPool::Batch::run(Step step)
{
    if (pool.channelsWanted > 0 && pool.stepsBeforeChannels > 0 && --pool.stepsBeforeChannels == 0)
        pool.openChannels();
    if (pool.threads.empty()) {
        ImmediateTurn turn;
        step(pool.own, turn);
        return;
    }
    std::unique_lock<std::mutex> guard(pool.lock);
    const std::size_t ahead = kStepsAheadPerChannel * pool.threads.size();
    if (!failure && inFlight() >= ahead)
        waitForInFlight(guard, ahead / 2);
    if (failure) {
        guard.unlock();
        finish();
    }
    ended.push_back(false);
    settled.push_back(false);
    pool.waiting.push_back(Job{this, submitted, std::move(step)});
    ++submitted;
    if (pool.idleThreads > 0)
        pool.stepsWaiting.notify_one();
}

void StepPool::Batch::finish()
{
    std::unique_lock<std::mutex> guard(pool.lock);
    if (failure)
        dropWaiting();
    waitForInFlight(guard, 0);
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace OstrelClient

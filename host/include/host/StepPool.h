#ifndef OSTREL_HOST_STEPPOOL_H
#define OSTREL_HOST_STEPPOOL_H

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace OstrelClient {

class Session;

// When a step of a batch may make its result seen (give a file its name): once every step
// before it in the batch has done its own work, or ended. So a step that fails before its
// turn leaves every later one undone, as if they had run one after another (only a failure
// to give the name itself may come after later steps gave theirs).
class StepTurn {
public:
    // Says that the step's work is done, and waits for the turn; false when a step before
    // this one failed, and this one is then to undo what it did instead.
    virtual bool awaitTurn() const = 0;

protected:
    ~StepTurn() = default;
};

// Runs a walk's file steps on a few more channels to the same site while the walk goes on
// to the next files: each request of a channel waits for the one before it, so one channel
// leaves the walk and the worker waiting for each other file by file. Without extra
// channels every step runs at once on the caller's thread and session.
class StepPool {
public:
    using Step = std::function<void(Session& session, const StepTurn& turn)>;

    // Opening a channel costs about what one file's copy saves a hundred times over, so a
    // walk runs its first steps at once and opens the channels only when it has more.
    static constexpr std::size_t kStepsBeforeChannels = 32;

    // Opens `extraChannels` more sessions like `session` (fewer, down to none, where the
    // module gives no more) once `stepsBeforeChannels` steps have run at once on `session`.
    StepPool(Session& session, unsigned extraChannels, std::size_t stepsBeforeChannels = 0);
    ~StepPool();
    StepPool(const StepPool&) = delete;
    StepPool& operator=(const StepPool&) = delete;

    // How many extra channels a walk of `session` is worth: none where a progress line shows
    // each file in turn, where the session cannot open another, or on one processor.
    static unsigned extraChannelsFor(const Session& session);

    // The steps of one folder, in the walk's order. A failure is thrown by run() or finish()
    // once every step that started has ended, the earliest step's failure first.
    class Batch {
    public:
        explicit Batch(StepPool& pool);
        // Drops the steps that did not start and waits for those that did.
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

        void run(Step step);
        // Waits for every step; throws the failure of the earliest that failed.
        void finish();

    private:
        friend class StepPool;
        struct Turn;
        // Called with the pool's lock held.
        void end(std::size_t index, std::exception_ptr failure);
        void settle(std::size_t index);
        void dropWaiting();
        std::size_t inFlight() const { return submitted - endedCount; }
        // Waits, with the lock held by `guard`, until at most `most` steps are in flight.
        void waitForInFlight(std::unique_lock<std::mutex>& guard, std::size_t most);

        StepPool& pool;
        std::size_t submitted = 0;
        std::size_t endedCount = 0;
        std::vector<bool> ended;
        // Steps 0 .. endedPrefix - 1 have all ended; the walk watches it without the lock.
        std::atomic<std::size_t> endedPrefix{0};
        // Steps that have ended or come to their turn; a turn watches settledPrefix as above.
        std::vector<bool> settled;
        std::atomic<std::size_t> settledPrefix{0};
        // The earliest step that failed (set before settledPrefix passes it), and its failure.
        std::atomic<std::size_t> firstFailed{static_cast<std::size_t>(-1)};
        std::exception_ptr failure;
        // The walk sleeps until no more than this many steps are in flight, unless awake.
        static constexpr std::size_t kAwake = static_cast<std::size_t>(-1);
        std::size_t wakeAtInFlight = kAwake;
    };

private:
    struct Job {
        Batch* batch;
        std::size_t index;
        Step step;
    };
    void serve(Session& session);
    void openChannels();

    Session& own;
    unsigned channelsWanted;
    // Steps still to run at once before the channels open.
    std::size_t stepsBeforeChannels;
    std::vector<std::unique_ptr<Session>> sessions;
    std::vector<std::thread> threads;
    std::mutex lock;
    // The channels' threads wait for steps on it.
    std::condition_variable stepsWaiting;
    unsigned idleThreads = 0;
    // The walk waits for room or for the end of its steps on it, the steps for their turns.
    std::condition_variable stepsEnded;
    unsigned turnSleepers = 0;
    std::deque<Job> waiting;
    bool stopping = false;
};

} // namespace OstrelClient

#endif

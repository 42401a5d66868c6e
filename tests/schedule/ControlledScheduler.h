#ifndef OSTREL_TESTS_SCHEDULE_CONTROLLEDSCHEDULER_H
#define OSTREL_TESTS_SCHEDULE_CONTROLLEDSCHEDULER_H

#include <Kelm/Thread.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The controlled scheduler behind this build's kelm_pthread_* layer. Every thread of an
// execution is a real thread, but only one runs at a time: at every create, lock, unlock,
// wait, signal, broadcast, join, thread end and engine atomic access the running thread asks
// the Chooser who runs next and hands over. Everything else runs undisturbed between those
// points, so the choices made are the whole schedule and replaying them repeats the run.
namespace OstrelSchedule {

// One decision: which of `options` runs next (a thread choice), or which waiter a signal
// wakes (a waiter choice). `continuing` is the index of the thread that ran up to here when
// it could go on; choosing another one then is a preemption. Options from `spuriousFrom` on
// are waiting threads that would wake without a signal, as a condition wait may.
struct ChoicePoint {
    std::vector<kelm_pthread_t> options;
    int continuing = -1;
    bool waiterChoice = false;
    std::size_t spuriousFrom = static_cast<std::size_t>(-1);
};

class Chooser {
public:
    virtual ~Chooser() = default;
    // Returns an index into point.options.
    virtual std::size_t choose(const ChoicePoint& point) = 0;
};

// A write to an engine atomic: who wrote it and what it held before and after.
struct AtomicWrite {
    const void* object;
    bool byModuleThread;
    long long before;
    long long after;
};

class Execution {
public:
    // With `spuriousWakeups`, every waiting thread may also wake without a signal.
    explicit Execution(Chooser& chooser, bool spuriousWakeups = false, std::size_t stepLimit = 20000);
    Execution(const Execution&) = delete;
    Execution& operator=(const Execution&) = delete;

    // Runs `body` as the first host thread until every thread has ended or none can run.
    // Returns false when threads were left blocked for good: the execution must then be
    // leaked, since they still stand on its objects.
    bool run(std::function<void()> body);

    // The first property violation, deadlock or misuse seen; empty when none.
    const std::string& failure() const { return firstFailure; }
    std::size_t steps() const { return stepCount; }
    const std::vector<AtomicWrite>& atomicWrites() const { return writes; }

    // Called by the running thread.
    void fail(const std::string& what);
    kelm_pthread_t spawnHost(std::function<void()> body);
    void joinHost(kelm_pthread_t thread);
    // The module is gone: from now on no thread the module started may run its code.
    void unloaded();
    // Every call of the layer comes through here first.
    void enterModuleCode(const char* what);
    // Every access of the engine's state without its lock (EngineAtomic) too.
    void enterEngineState();

    // The layer's operations, for the calling (running) thread.
    int create(kelm_pthread_t* thread, kelm_pthread_start_routine entry, void* argument);
    int detach(kelm_pthread_t thread);
    int join(kelm_pthread_t thread, void** result);
    kelm_pthread_t self();
    int mutexInit(kelm_pthread_mutex_t* mutex);
    int mutexDestroy(kelm_pthread_mutex_t* mutex);
    int mutexLock(kelm_pthread_mutex_t* mutex);
    int mutexUnlock(kelm_pthread_mutex_t* mutex);
    int condInit(kelm_pthread_cond_t* condition);
    int condDestroy(kelm_pthread_cond_t* condition);
    // A timed wait may also time out (ETIMEDOUT) at any point; that is one of the choices.
    int condWait(kelm_pthread_cond_t* condition, kelm_pthread_mutex_t* mutex, bool timed = false);
    int condSignal(kelm_pthread_cond_t* condition, bool everyWaiter);
    // A read or write of an engine atomic is about to happen: a point to switch threads.
    void atomicAccess();
    // Called right after atomicAccess, before the write itself.
    void recordAtomicWrite(const void* object, long long before, long long after);

private:
    enum class Status { Runnable, Locking, Waiting, Joining, Finished };
    struct Thread {
        kelm_pthread_t id = 0;
        bool moduleThread = false;
        Status status = Status::Runnable;
        kelm_mutex_object* mutex = nullptr; // the mutex it waits to take
        kelm_cond_object* condition = nullptr; // the condition it waits on
        bool timedWait = false;
        bool timedOut = false;
        kelm_pthread_t joining = 0;
        kelm_pthread_start_routine entry = nullptr;
        void* argument = nullptr;
        std::function<void()> body;
        void* result = nullptr;
        bool freedEngine = false;
        std::condition_variable turn;
        std::thread native;
    };

    Thread& running();
    Thread& addThread(bool moduleThread);
    void threadMain(Thread& thread);
    bool enabled(const Thread& thread) const;
    // Hands the run to the chosen thread and returns when the caller's turn comes again.
    void reschedule(std::unique_lock<std::mutex>& lock);
    std::string describeThreads() const;
    // Thread ids are unique across executions, so that an id a module static kept from an
    // earlier execution names no thread of this one; messages number them from 1.
    unsigned shown(kelm_pthread_t thread) const { return thread - firstId + 1; }
    void failLocked(const std::string& what);
    kelm_mutex_object* liveMutex(kelm_pthread_mutex_t* mutex, const char* operation);
    kelm_cond_object* liveCondition(kelm_pthread_cond_t* condition, const char* operation);

    Chooser& chooser;
    const bool spuriousWakeups;
    const std::size_t stepLimit;
    std::mutex guard;
    std::condition_variable over;
    bool ended = false;
    bool stuck = false;
    bool moduleUnloaded = false;
    kelm_pthread_t current = 0;
    kelm_pthread_t firstId = 0;
    const unsigned generation;
    std::size_t stepCount = 0;
    std::map<kelm_pthread_t, std::unique_ptr<Thread>> threads;
    std::vector<AtomicWrite> writes;
    std::string firstFailure;
};

// The execution the calling thread belongs to, null on a thread outside every execution (the
// test's own thread, also while the program starts and ends).
Execution* currentExecutionOrNull();
// The same, aborting the process on a thread outside every execution.
Execution& currentExecution();

// The layer outside every execution: the module's static objects are made and destroyed while
// the program starts and ends, with no other thread of the layer running. Locks are taken at
// once, waits return at once (there is nobody to wait for), and no thread can be made.
int uncontrolledMutexInit(kelm_pthread_mutex_t* mutex);
int uncontrolledCondInit(kelm_pthread_cond_t* condition);

} // namespace OstrelSchedule

// The controlled objects behind the layer's opaque handles. They are never freed: a use after
// destruction is then reported instead of touching freed memory, and a module static made in
// one execution still has its objects in the next. Each execution starts as a fresh load of
// the module: an object first touched in a new execution (`generation`) is reset first.
struct kelm_mutex_object {
    unsigned generation = 0;
    kelm_pthread_t owner = 0;
    bool destroyed = false;
};

struct kelm_cond_object {
    unsigned generation = 0;
    std::deque<kelm_pthread_t> waiters;
    bool destroyed = false;
};

#endif

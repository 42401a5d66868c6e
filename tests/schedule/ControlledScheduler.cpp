/*
 * Runs the threads of one execution strictly in turn and lets a Chooser decide, at each scheduling
 * point, which goes on. Each is a real thread that sleeps on its own condition variable until
 * `current` names it, and `guard` protects the shared state. Locking, unlocking, waiting,
 * signalling, creating, joining and atomic accesses update that state and then call reschedule,
 * which collects the possible steps, has one chosen and hands over the turn. Broken rules are
 * recorded as a failure, of which the first is kept, and run() returns false when threads were
 * left blocked.
 */
#include "ControlledScheduler.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <sstream>

namespace OstrelSchedule {

namespace {

// Set by threadMain, so it stays null on threads that no execution started, the one calling run()
// included.
thread_local Execution* executionOfThisThread = nullptr;

// Never destroyed, like the objects they hold (see kelm_mutex_object).
std::mutex& objectsGuard()
{
    static std::mutex* const guard = new std::mutex;
    return *guard;
}

template <class Object>
Object* madeForever()
{
    std::lock_guard<std::mutex> lock(objectsGuard());
    // One list for each Object type, all under the same guard. It holds pointers, so its growth
    // does not move an object whose address was handed out.
    static std::vector<Object*>* const made = new std::vector<Object*>;
    made->push_back(new Object);
    return made->back();
}

// Both counters are raised before use, so the first number is 1 and 0 stays free to mean no
// thread, as in a mutex's owner.
unsigned lastGeneration = 0;
kelm_pthread_t lastThreadId = 0;

const char* statusName(int status)
{
    // The names must follow the order of the Status values, because describeThreads passes the
    // value as the index.
    static const char* const names[] = {"runnable", "locking", "waiting", "joining", "ended"};
    return names[status];
}

} // namespace

Execution* currentExecutionOrNull() { return executionOfThisThread; }

// For a mutex made outside an execution. No scheduler state is touched; liveMutex adopts the
// object when an execution first uses it.
int uncontrolledMutexInit(kelm_pthread_mutex_t* mutex)
{
    if (!mutex) {
        errno = EINVAL;
        return -1;
    }
    *mutex = madeForever<kelm_mutex_object>();
    return 0;
}

int uncontrolledCondInit(kelm_pthread_cond_t* condition)
{
    if (!condition) {
        errno = EINVAL;
        return -1;
    }
    *condition = madeForever<kelm_cond_object>();
    return 0;
}

Execution& currentExecution()
{
    if (!executionOfThisThread) {
        std::fprintf(stderr, "schedule: a thread outside every controlled execution called the thread layer\n");
        std::abort();
    }
    return *executionOfThisThread;
}

// The new generation number is how liveMutex and liveCondition recognise state left over from an
// earlier execution.
Execution::Execution(Chooser& chooser, bool spuriousWakeups, std::size_t stepLimit)
    : chooser(chooser), spuriousWakeups(spuriousWakeups), stepLimit(stepLimit), generation(++lastGeneration)
{
}

bool Execution::run(std::function<void()> body)
{
    // Held until wait_for releases it. The first thread needs the same lock before it can run its
    // body, so by then `current` and `native` are both set.
    std::unique_lock<std::mutex> lock(guard);
    Thread& first = addThread(false);
    first.body = std::move(body);
    current = first.id;
    first.native = std::thread([this, &first] { threadMain(first); });
    // One execution takes milliseconds; this long means the running thread blocked outside the
    // layer, where the scheduler cannot see it. That ends the run instead of hanging it.
    if (!over.wait_for(lock, std::chrono::minutes(2), [this] { return ended; })) {
        std::fprintf(stderr, "schedule: thread %u blocked outside the thread layer\n", current);
        std::abort();
    }
    // Copied while the lock is still held. When nothing is stuck, every thread has finished its
    // work and can be joined; a parked thread would never return from its wait, so then all are
    // detached.
    const bool left = stuck;
    lock.unlock();
    for (auto& entry : threads) {
        if (left)
            entry.second->native.detach();
        else
            entry.second->native.join();
    }
    return !left;
}

// The caller must hold guard. Since only the thread named by `current` runs controlled code, this
// is also the calling thread.
Execution::Thread& Execution::running() { return *threads.at(current); }

// The caller must hold guard. The Thread lives on the heap behind its pointer, so references to it
// stay valid as more threads are added, and entries are not removed while the execution runs.
Execution::Thread& Execution::addThread(bool moduleThread)
{
    std::unique_ptr<Thread> thread(new Thread);
    thread->id = ++lastThreadId;
    if (firstId == 0)
        firstId = thread->id;
    thread->moduleThread = moduleThread;
    Thread& added = *thread;
    threads.emplace(added.id, std::move(thread));
    return added;
}

void Execution::threadMain(Thread& thread)
{
    executionOfThisThread = this;
    {
        std::unique_lock<std::mutex> lock(guard);
        // The condition is tested before sleeping, so a turn given before this thread got here is
        // not lost.
        thread.turn.wait(lock, [&] { return current == thread.id; });
    }
    // Module threads carry an entry, host threads a body. Either runs without the lock, which its
    // own calls into the layer need to take.
    if (thread.entry) {
        thread.result = thread.entry(thread.argument);
    } else {
        // An exception leaving a std::thread would terminate the process; caught here, it becomes
        // a failure of this execution.
        try {
            thread.body();
        } catch (const std::exception& error) {
            fail(std::string("a host thread ended with an exception: ") + error.what());
        } catch (...) {
            fail("a host thread ended with an exception");
        }
    }
    std::unique_lock<std::mutex> lock(guard);
    // Its entry returns through the module's code: the unload must have waited for that.
    if (thread.moduleThread && moduleUnloaded)
        failLocked("thread " + std::to_string(shown(thread.id)) +
                   " returned through the module's code after the module was unloaded");
    // Set before the scheduling point, so that threads joining this one become enabled and this
    // one is no longer offered.
    thread.status = Status::Finished;
    reschedule(lock);
}

// Tells whether a thread could complete its pending step right now, so that a chosen thread never
// has to block. A waiting thread is not enabled by itself: a signal or a wake-up chosen in
// reschedule first moves it to Locking.
bool Execution::enabled(const Thread& thread) const
{
    switch (thread.status) {
    case Status::Runnable:
        return true;
    case Status::Locking:
        return thread.mutex->owner == 0;
    case Status::Joining:
        return threads.at(thread.joining)->status == Status::Finished;
    case Status::Waiting:
    case Status::Finished:
        return false;
    }
    return false;
}

std::string Execution::describeThreads() const
{
    std::ostringstream text;
    for (const auto& entry : threads) {
        const Thread& thread = *entry.second;
        text << " [thread " << shown(thread.id) << (thread.moduleThread ? " (module)" : " (host)") << ": "
             << statusName(static_cast<int>(thread.status)) << "]";
    }
    return text.str();
}

// Ends the caller's step and picks the next thread. The caller sets its own status first and holds
// the lock; when the call returns to an unfinished thread, it is that thread's turn again and the
// lock or join it asked for has been granted.
void Execution::reschedule(std::unique_lock<std::mutex>& lock)
{
    Thread& me = running();
    if (++stepCount > stepLimit)
        failLocked("no end after " + std::to_string(stepLimit) + " scheduling points (a livelock?)");
    ChoicePoint point;
    for (const auto& entry : threads)
        if (enabled(*entry.second)) {
            // Records where the current thread stands among the options, so the chooser can tell
            // going on from switching. If threads 4 and 6 are enabled in that order and 6 is
            // running, the index is 1.
            if (entry.first == me.id)
                point.continuing = static_cast<int>(point.options.size());
            point.options.push_back(entry.first);
        }
    // A timed wait may end by its deadline at any point, and must when nothing else can run.
    if (point.options.empty() && stepCount <= stepLimit) {
        // Every option added here ends a wait by its deadline, so the wake-ups start at index 0.
        // The mutex must be free, because the woken thread takes it in the same step.
        point.spuriousFrom = 0;
        for (const auto& entry : threads)
            if (entry.second->status == Status::Waiting && entry.second->timedWait &&
                entry.second->mutex->owner == 0)
                point.options.push_back(entry.first);
    }
    if (point.options.empty() || stepCount > stepLimit) {
        // If all threads have finished, this is the normal end. Otherwise it is a deadlock or the
        // step limit; in the latter case failLocked has already kept the livelock text and drops
        // this one.
        bool allEnded = true;
        for (const auto& entry : threads)
            allEnded = allEnded && entry.second->status == Status::Finished;
        if (!allEnded) {
            failLocked("deadlock: no thread can run:" + describeThreads());
            stuck = true;
        }
        ended = true;
        // Wakes run(), which is waiting for `ended`.
        over.notify_all();
        // A thread left blocked stays parked for good; the driver leaks the execution.
        if (me.status != Status::Finished)
            for (;;)
                me.turn.wait(lock);
        return;
    }
    // Only while some thread can run: a wait that needs a spurious wake-up to end is a deadlock.
    if (point.spuriousFrom > point.options.size()) {
        // Options from this index on end a wait instead of continuing a thread. With two enabled
        // threads and one waiter, 0 and 1 run a thread and 2 wakes the waiter. After the deadline
        // case above the index is already 0, so waiters are not added twice.
        point.spuriousFrom = point.options.size();
        for (const auto& entry : threads)
            if (entry.second->status == Status::Waiting && entry.second->mutex->owner == 0 &&
                (spuriousWakeups || entry.second->timedWait))
                point.options.push_back(entry.first);
    }
    // A single option is no choice, so the chooser is not asked and the exploration gets no extra
    // branch.
    const std::size_t chosen = point.options.size() == 1 ? 0 : chooser.choose(point);
    current = point.options.at(chosen);
    if (chosen >= point.spuriousFrom) {
        Thread& woken = *threads.at(current);
        // The woken thread leaves the list, or a later signal could be spent on a thread that no
        // longer waits.
        auto& waiters = woken.condition->waiters;
        for (auto waiter = waiters.begin(); waiter != waiters.end(); ++waiter)
            if (*waiter == woken.id) {
                waiters.erase(waiter);
                break;
            }
        // It still has to take its mutex, as after a signal. Only a timed wait is marked as timed
        // out; an untimed one ends as a spurious wake-up and returns 0.
        woken.status = Status::Locking;
        woken.timedOut = woken.timedWait;
    }
    if (current != me.id) {
        // Each thread sleeps on its own `turn`, so one notification reaches exactly the chosen
        // one. It can go on once this thread releases the lock, by waiting below or, if finished,
        // by returning.
        threads.at(current)->turn.notify_one();
        if (me.status == Status::Finished)
            return;
        me.turn.wait(lock, [&] { return current == me.id; });
    }
    // The mutex is taken only now that the turn has come. It was free when this thread was chosen
    // and no other has run since, so it is still free. A thread woken from a condition takes its
    // mutex back here too.
    if (me.status == Status::Locking) {
        me.mutex->owner = me.id;
        me.mutex = nullptr;
        me.condition = nullptr;
        me.status = Status::Runnable;
    } else if (me.status == Status::Joining) {
        me.status = Status::Runnable;
    }
}

void Execution::failLocked(const std::string& what)
{
    // Later failures are dropped, so the report names what went wrong first and not its
    // consequences.
    if (firstFailure.empty())
        firstFailure = what;
}

void Execution::fail(const std::string& what)
{
    std::lock_guard<std::mutex> lock(guard);
    failLocked(what);
}

void Execution::unloaded()
{
    // Only sets the mark; threadMain and enterModuleCode report module threads that are still
    // active afterwards.
    std::lock_guard<std::mutex> lock(guard);
    moduleUnloaded = true;
}


void Execution::enterModuleCode(const char* what)
{
    std::lock_guard<std::mutex> lock(guard);
    Thread& me = running();
    // Host threads are left out, as the check concerns the threads that the module created.
    if (!me.moduleThread)
        return;
    if (moduleUnloaded)
        failLocked(std::string("thread ") + std::to_string(shown(me.id)) + " ran the module's code (" + what +
                   ") after the module was unloaded");
}

// What else the worker does after destroying the engine (the module's count of its workers)
// is allowed; a call on the engine's own objects is caught as a use of a destroyed one.
void Execution::enterEngineState()
{
    std::lock_guard<std::mutex> lock(guard);
    if (running().freedEngine)
        failLocked("the worker read or wrote the engine's state after it destroyed the engine");
}

kelm_pthread_t Execution::spawnHost(std::function<void()> body)
{
    std::unique_lock<std::mutex> lock(guard);
    Thread& thread = addThread(false);
    thread.body = std::move(body);
    thread.native = std::thread([this, &thread] { threadMain(thread); });
    // The new thread may run before this call returns, or much later; the chooser decides.
    reschedule(lock);
    return thread.id;
}

void Execution::joinHost(kelm_pthread_t thread) { join(thread, nullptr); }

// Unlike join or the lock calls, which return an error code, this reports bad arguments through
// errno and -1.
int Execution::create(kelm_pthread_t* thread, kelm_pthread_start_routine entry, void* argument)
{
    if (!thread || !entry) {
        errno = EINVAL;
        return -1;
    }
    std::unique_lock<std::mutex> lock(guard);
    Thread& created = addThread(true);
    created.entry = entry;
    created.argument = argument;
    *thread = created.id;
    // The id is stored before the scheduling point, because the new thread may run first and read
    // it.
    created.native = std::thread([this, &created] { threadMain(created); });
    reschedule(lock);
    return 0;
}

int Execution::detach(kelm_pthread_t thread)
{
    std::lock_guard<std::mutex> lock(guard);
    // Only checks that the thread exists. A detached thread stays in the list, so the execution
    // still waits for its end and run() joins it.
    return threads.count(thread) ? 0 : ESRCH;
}

int Execution::join(kelm_pthread_t thread, void** result)
{
    std::unique_lock<std::mutex> lock(guard);
    Thread& me = running();
    // A thread waiting for its own end could never become enabled.
    if (thread == me.id)
        return EDEADLK;
    const auto found = threads.find(thread);
    if (found == threads.end())
        return ESRCH;
    me.status = Status::Joining;
    me.joining = thread;
    // Returns only once the other thread is Finished, so its result is there to read. A thread
    // that has already ended still costs a scheduling point.
    reschedule(lock);
    if (result)
        *result = found->second->result;
    return 0;
}

kelm_pthread_t Execution::self()
{
    std::lock_guard<std::mutex> lock(guard);
    return current;
}

kelm_mutex_object* Execution::liveMutex(kelm_pthread_mutex_t* mutex, const char* operation)
{
    if (!mutex || !*mutex)
        return nullptr;
    // The object comes from another execution or from outside one, so it is made this execution's
    // own: unowned and not destroyed. An owner left over from before would otherwise block the
    // lock for good.
    if ((*mutex)->generation != generation)
        **mutex = kelm_mutex_object{generation, 0, false};
    if ((*mutex)->destroyed) {
        failLocked(std::string(operation) + " on a mutex already destroyed");
        return nullptr;
    }
    return *mutex;
}

kelm_cond_object* Execution::liveCondition(kelm_pthread_cond_t* condition, const char* operation)
{
    if (!condition || !*condition)
        return nullptr;
    // Waiters left from an earlier execution are ids unknown to this one, and looking them up in
    // `threads` would throw.
    if ((*condition)->generation != generation) {
        (*condition)->generation = generation;
        (*condition)->waiters.clear();
        (*condition)->destroyed = false;
    }
    if ((*condition)->destroyed) {
        failLocked(std::string(operation) + " on a condition already destroyed");
        return nullptr;
    }
    return *condition;
}

// Makes a new object each time, so a mutex initialised again does not inherit the destroyed mark,
// while a copy of the old handle still meets it.
int Execution::mutexInit(kelm_pthread_mutex_t* mutex)
{
    if (!mutex) {
        errno = EINVAL;
        return -1;
    }
    *mutex = madeForever<kelm_mutex_object>();
    (*mutex)->generation = generation;
    return 0;
}

int Execution::mutexDestroy(kelm_pthread_mutex_t* mutex)
{
    std::lock_guard<std::mutex> lock(guard);
    kelm_mutex_object* object = liveMutex(mutex, "destroy");
    if (!object)
        return EINVAL;
    if (object->owner != 0) {
        failLocked("a mutex destroyed while thread " + std::to_string(shown(object->owner)) + " holds it");
        return EBUSY;
    }
    // A mutex without an owner may still be wanted: after an unlock the owner is 0 until a locking
    // thread gets its turn.
    for (const auto& entry : threads)
        if (entry.second->status == Status::Locking && entry.second->mutex == object) {
            failLocked("a mutex destroyed while thread " + std::to_string(shown(entry.first)) + " waits for it");
            return EBUSY;
        }
    object->destroyed = true;
    return 0;
}

int Execution::mutexLock(kelm_pthread_mutex_t* mutex)
{
    std::unique_lock<std::mutex> lock(guard);
    kelm_mutex_object* object = liveMutex(mutex, "lock");
    if (!object)
        return EINVAL;
    Thread& me = running();
    if (object->owner == me.id) {
        failLocked("thread " + std::to_string(shown(me.id)) + " locks a mutex it already holds");
        return EDEADLK;
    }
    // Even a free mutex goes through the scheduler, so another thread may take it first. Ownership
    // is set in reschedule, which returns here only with the mutex held.
    me.status = Status::Locking;
    me.mutex = object;
    reschedule(lock);
    return 0;
}

int Execution::mutexUnlock(kelm_pthread_mutex_t* mutex)
{
    std::unique_lock<std::mutex> lock(guard);
    kelm_mutex_object* object = liveMutex(mutex, "unlock");
    if (!object)
        return EINVAL;
    Thread& me = running();
    if (object->owner != me.id) {
        failLocked("thread " + std::to_string(shown(me.id)) + " unlocks a mutex it does not hold");
        return EPERM;
    }
    // The mutex is not handed to anyone. Threads locking it merely become enabled, and this thread
    // may go on and take it again before they do.
    object->owner = 0;
    reschedule(lock);
    return 0;
}

int Execution::condInit(kelm_pthread_cond_t* condition)
{
    if (!condition) {
        errno = EINVAL;
        return -1;
    }
    *condition = madeForever<kelm_cond_object>();
    (*condition)->generation = generation;
    return 0;
}

int Execution::condDestroy(kelm_pthread_cond_t* condition)
{
    std::lock_guard<std::mutex> lock(guard);
    kelm_cond_object* object = liveCondition(condition, "destroy");
    if (!object)
        return EINVAL;
    // Refused before the mark is set, so the condition stays usable for the threads still waiting
    // on it.
    if (!object->waiters.empty()) {
        failLocked("a condition destroyed while thread " + std::to_string(shown(object->waiters.front())) +
                   " waits on it");
        return EBUSY;
    }
    object->destroyed = true;
    // The monitor destroys its condition last: from here on the worker has freed the engine.
    running().freedEngine = running().moduleThread;
    return 0;
}

int Execution::condWait(kelm_pthread_cond_t* condition, kelm_pthread_mutex_t* mutex, bool timed)
{
    std::unique_lock<std::mutex> lock(guard);
    kelm_cond_object* waitedOn = liveCondition(condition, "wait");
    kelm_mutex_object* held = liveMutex(mutex, "wait");
    if (!waitedOn || !held)
        return EINVAL;
    Thread& me = running();
    if (held->owner != me.id) {
        failLocked("thread " + std::to_string(shown(me.id)) + " waits without holding the mutex");
        return EPERM;
    }
    // Releasing the mutex and joining the waiters happen under one hold of guard, so no signal can
    // fall between them and be lost.
    held->owner = 0;
    waitedOn->waiters.push_back(me.id);
    me.status = Status::Waiting;
    me.mutex = held;
    me.condition = waitedOn;
    me.timedWait = timed;
    me.timedOut = false;
    reschedule(lock);
    me.timedWait = false;
    // Either way the caller holds the mutex again, as reschedule took it back. A signal leaves
    // timedOut false and gives 0; a deadline chosen by the scheduler gives ETIMEDOUT.
    return me.timedOut ? ETIMEDOUT : 0;
}

int Execution::condSignal(kelm_pthread_cond_t* condition, bool everyWaiter)
{
    std::unique_lock<std::mutex> lock(guard);
    kelm_cond_object* object = liveCondition(condition, everyWaiter ? "broadcast" : "signal");
    if (!object)
        return EINVAL;
    std::vector<kelm_pthread_t> woken;
    // With one waiter there is nothing to choose, and with none the signal has no effect and is
    // not remembered.
    if (everyWaiter || object->waiters.size() <= 1) {
        woken.assign(object->waiters.begin(), object->waiters.end());
        object->waiters.clear();
    } else {
        // Which waiter a signal wakes is the system's choice, so it is one of the explored ones.
        ChoicePoint point;
        point.options.assign(object->waiters.begin(), object->waiters.end());
        // Tells the chooser that these options are waiters to wake, not threads to run next.
        point.waiterChoice = true;
        const std::size_t chosen = chooser.choose(point);
        woken.push_back(point.options.at(chosen));
        // The options were copied in the list's order, so the index fits both. With waiters 3, 5
        // and 7, choice 1 wakes 5 and leaves 3 and 7.
        object->waiters.erase(object->waiters.begin() + static_cast<std::ptrdiff_t>(chosen));
    }
    // Woken threads do not run yet: each must first get the mutex it gave up in condWait, which
    // the signalling thread may still hold.
    for (kelm_pthread_t id : woken)
        threads.at(id)->status = Status::Locking;
    reschedule(lock);
    return 0;
}

void Execution::atomicAccess()
{
    std::unique_lock<std::mutex> lock(guard);
    // The switch happens before the access. Once this returns, the caller has the turn until its
    // next scheduling point, so the access itself is not interleaved with other controlled
    // threads.
    reschedule(lock);
}

void Execution::recordAtomicWrite(const void* object, long long before, long long after)
{
    std::lock_guard<std::mutex> lock(guard);
    // No scheduling point here, so the record and the store that follows it in EngineAtomic belong
    // to one step, and the list keeps the order of execution.
    writes.push_back(AtomicWrite{object, running().moduleThread, before, after});
}

} // namespace OstrelSchedule

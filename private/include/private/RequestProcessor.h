#ifndef OSTREL_PRIVATE_REQUESTPROCESSOR_H
#define OSTREL_PRIVATE_REQUESTPROCESSOR_H

#include "contract/RaiseError.h"
#include "private/ChannelMonitor.h"
#include "private/EngineAtomic.h"
#include "private/EngineError.h"
#include "private/LiveWorkers.h"
#include "private/MonitorLock.h"
#include "private/Request.h"
#include "private/WorkerAwareLock.h"

#include <OstrelLAN/ErrorCategory.h>
#include <OstrelLAN/NetChannel.h>
#include <Kelm/Thread.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>

namespace KelmOstrel {

enum RequestState : std::int32_t {
    RequestStateQueued = 0,  // handed over, not yet started by the worker
    RequestStateRunning = 1, // started by the worker
    RequestStateAborted = 2  // an abort was requested
};

// Runs a channel's requests, one at a time, on a worker thread of its own. The worker holds
// the lock except while a request executes and while it waits, and it notifies listeners
// with the lock held, so a listener may query the channel and, from the final notification
// of an asynchronous request, hand over the next one.
//
// The worker owns the processor: it destroys it when it ends, after Shutdown.
template <class Interface, class Base, class Exception>
class RequestProcessor : public Base {
public:
    typedef Request<Interface> RequestType;

    // Starts the worker, which waits for the first request.
    explicit RequestProcessor(NetChannel* owner)
        : owner(owner), monitor(), workerThread(0), lastError(UNKNOWN_ERROR), connected(false), hasError(false),
          state(RequestStateQueued), currentRequest(), progressDone(0.0), progressTotal(-1.0), statusMessage(),
          synchronousCaller(nullptr), callersInside(0)
    {
        if (kelm_pthread_create(&workerThread, nullptr, &RequestProcessor::threadEntry, this) < 0) {
            const int createError = errno; // before building the record can change it
            Exception error = engineError<Exception>(UNKNOWN_ERROR, __FILE__, __LINE__);
            error.protocolErrorCode = createError;
            error.message = "Failed on pthread_create. protocolErrorCode is errno.";
            throw error;
        }
        LiveWorkers::Started(workerThread);
    }
    RequestProcessor(const RequestProcessor&) = delete;
    RequestProcessor& operator=(const RequestProcessor&) = delete;

    void Abort() override
    {
        if (onWorkerThread()) {
            monitor.AssertHeld();
            if (currentRequest)
                state = RequestStateAborted;
            return;
        }
        {
            MonitorLock lock(monitor);
            if (!currentRequest)
                return;
            CallerInside inside(*this);
            // The worker sets the state when it starts a request, so an abort is recorded only
            // after the start; a request that ends meanwhile needs no abort.
            {
                CountedWhileWaiting counted(abortersWaiting);
                while (state == RequestStateQueued && currentRequest)
                    monitor.Wait();
            }
            if (!currentRequest)
                return;
            state = RequestStateAborted;
        }
        OnAbort();
    }

    // Throws the stored error again on every call until the next request starts.
    void ThrowLastError() override
    {
        // The worker writes the stored error only with the lock held, and the worker's own
        // reads need no lock; any other thread takes it for a consistent copy.
        if (onWorkerThread() || monitor.IsHeldByCaller()) {
            throwStoredError();
        } else {
            MonitorLock lock(monitor);
            throwStoredError();
        }
    }

    void GetCurrentOperation(std::string& operation, std::string& firstArgument, std::string& secondArgument) override
    {
        WorkerAwareLock lock(monitor, workerThread);
        if (currentRequest) {
            currentRequest->Describe(operation, firstArgument, secondArgument);
        } else {
            operation = "No Operation";
            firstArgument = "n/a";
            secondArgument = "n/a";
        }
    }

    void GetProgress(double& done, double& total) override
    {
        WorkerAwareLock lock(monitor, workerThread);
        done = progressDone;
        total = progressTotal;
    }

    void GetStatusMessage(std::string& message) override
    {
        WorkerAwareLock lock(monitor, workerThread);
        message = statusMessage;
    }

    // Takes ownership of `request`; throws the refusals (NOT_CONNECTED, ALREADY_CONNECTED,
    // BUSY, INVALID_ARGUMENT) having destroyed it, and, when waiting, the request's own error.
    virtual void SubmitRequest(std::unique_ptr<RequestType> request, bool asynchronous)
    {
        if (!request)
            throw engineError<Exception>(INVALID_ARGUMENT, __FILE__, __LINE__);
        if (onWorkerThread()) {
            submitOnWorkerThread(std::move(request), asynchronous);
            return;
        }
        MonitorLock lock(monitor);
        checkAdmission(request);
        SynchronousCaller caller;
        CallerInside inside(*this);
        state = RequestStateQueued;
        currentRequest = std::move(request);
        if (!asynchronous)
            synchronousCaller = &caller;
        monitor.Signal();
        if (asynchronous)
            return;
        ForgetCallerOnExit forget(*this, caller);
        // Waits for this request's own end and throws its own outcome: another thread may
        // hand over and finish a request before this one gets the lock back.
        while (!caller.finished)
            monitor.Wait();
        if (caller.error)
            throw *caller.error;
    }

    // Called after an abort requested from a thread other than the worker.
    virtual void OnAbort() {}

    virtual bool IsAborted() { return state == RequestStateAborted; }

    // Called by the channel object as it is destroyed: aborts the current request and lets
    // the worker end once that request is over. Does not wait.
    void Shutdown()
    {
        if (onWorkerThread()) {
            // A host that destroys the channel from its listener or its stream code: the worker
            // holds the lock inside a notification, so taking it again would never return.
            if (monitor.IsHeldByCaller()) {
                requestQuitFromWorker();
            } else {
                MonitorLock lock(monitor);
                requestQuitFromWorker();
            }
            return;
        }
        Abort();
        MonitorLock lock(monitor);
        setQuit();
    }

    // For long operations on the worker thread: stores the figures, notifies the listener and
    // throws ABORTED when an abort has been requested.
    void ReportProgress(double done, double total)
    {
        MonitorLock lock(monitor);
        progressDone = done;
        progressTotal = total;
        NotifyListener(ChannelEventProgress);
    }

    void CheckAborted()
    {
        if (state == RequestStateAborted)
            throw engineError<Exception>(ABORTED, __FILE__, __LINE__);
    }

protected:
    // Only the worker destroys the processor, when it ends.
    ~RequestProcessor() override {}

    // Called with the lock held. Exceptions of the listener are dropped: a host's listener
    // must not change a request's outcome or stop the worker.
    void NotifyListener(int event, RequestType* request = nullptr)
    {
        monitor.AssertHeld();
        if (!(event == ChannelEventFailed && lastError.category == ABORTED))
            CheckAborted();
        if (!request)
            request = currentRequest.get();
        if (!request || !request->listener)
            return;
        try {
            request->listener->Notify(owner, event);
        } catch (...) {
        }
    }

private:
    // What a waiting submitter learns of its own request.
    struct SynchronousCaller {
        bool finished = false;
        std::optional<Exception> error;
    };

    // Counts the host threads that may wait inside the engine, so that the worker destroys
    // the processor only after they have left.
    class CallerInside {
    public:
        explicit CallerInside(RequestProcessor& processor) : processor(processor) { ++processor.callersInside; }
        ~CallerInside()
        {
            if (--processor.callersInside == 0 && processor.monitor.quit)
                processor.monitor.Signal();
        }
        CallerInside(const CallerInside&) = delete;
        CallerInside& operator=(const CallerInside&) = delete;

    private:
        RequestProcessor& processor;
    };

    // A waiting submitter that leaves through a failed wait must not stay registered.
    class ForgetCallerOnExit {
    public:
        ForgetCallerOnExit(RequestProcessor& processor, SynchronousCaller& caller)
            : processor(processor), caller(caller)
        {
        }
        ~ForgetCallerOnExit()
        {
            if (processor.synchronousCaller == &caller)
                processor.synchronousCaller = nullptr;
        }
        ForgetCallerOnExit(const ForgetCallerOnExit&) = delete;
        ForgetCallerOnExit& operator=(const ForgetCallerOnExit&) = delete;

    private:
        RequestProcessor& processor;
        SynchronousCaller& caller;
    };

    // Keeps a count of waiters right also when a failed wait throws.
    class CountedWhileWaiting {
    public:
        explicit CountedWhileWaiting(int& count) : count(count) { ++count; }
        ~CountedWhileWaiting() { --count; }
        CountedWhileWaiting(const CountedWhileWaiting&) = delete;
        CountedWhileWaiting& operator=(const CountedWhileWaiting&) = delete;

    private:
        int& count;
    };

    static void* threadEntry(void* processor)
    {
        LiveWorkers::Entered();
        static_cast<RequestProcessor*>(processor)->WorkerLoop();
        LiveWorkers::Ended();
        return nullptr;
    }

    bool onWorkerThread() const { return kelm_pthread_self() == workerThread; }

    void throwStoredError()
    {
        if (hasError)
            throw lastError;
    }

    [[noreturn]] static void refuse(std::unique_ptr<RequestType>& request, ErrorCategory category,
                                    const char* sourceFile, int sourceLine)
    {
        request.reset();
        throw engineError<Exception>(category, sourceFile, sourceLine);
    }

    // The connection rules come before BUSY, so a request that could never run on this
    // channel is refused as such even while another one is outstanding.
    void checkAdmission(std::unique_ptr<RequestType>& request)
    {
        if (!connected && request->RequiresConnection())
            refuse(request, NOT_CONNECTED, __FILE__, __LINE__);
        if (connected && request->OpensConnection())
            refuse(request, ALREADY_CONNECTED, __FILE__, __LINE__);
        if (currentRequest)
            refuse(request, BUSY, __FILE__, __LINE__);
    }

    // Of the host's code only a listener notification runs on the worker with the lock held;
    // there only the final notification of an asynchronous request finds no request current.
    void submitOnWorkerThread(std::unique_ptr<RequestType> request, bool asynchronous)
    {
        try {
            monitor.AssertHeld();
        } catch (...) {
            request.reset();
            throw;
        }
        checkAdmission(request);
        // A waiting call here would wait for the very thread it blocks.
        if (!asynchronous)
            refuse(request, INVALID_ARGUMENT, __FILE__, __LINE__);
        // The worker finds it at the top of its loop; nothing to signal.
        currentRequest = std::move(request);
    }

    void requestQuitFromWorker()
    {
        if (currentRequest)
            state = RequestStateAborted;
        setQuit();
    }

    // With the lock held, so that the worker is counted as told before it can see the flag.
    void setQuit()
    {
        if (!monitor.quit)
            LiveWorkers::Quitting();
        monitor.quit = true;
        monitor.Signal();
    }

    // Runs every request handed over, also one handed over while the channel is being
    // destroyed, and ends once told to and no host thread is left inside the engine.
    void WorkerLoop()
    {
        monitor.Lock();
        for (;;) {
            while (!monitor.quit && !currentRequest)
                monitor.Wait();
            if (currentRequest)
                runCurrentRequest();
            else if (callersInside > 0)
                monitor.Wait();
            else
                break;
        }
        monitor.Unlock();
        delete this;
    }

    // Called and returns with the lock held; gives it up while the request executes.
    void runCurrentRequest()
    {
        progressDone = 0.0;
        progressTotal = -1.0;
        state = RequestStateRunning;
        NotifyListener(ChannelEventStarted);
        // A request handed over while the channel is being destroyed starts as every request
        // does, and its listener hears of it; it ends as aborted without running.
        if (monitor.quit)
            state = RequestStateAborted;
        // Cleared with the lock held so that every reader sees a whole outcome.
        hasError = false;
        RequestType* request = currentRequest.get();
        // Only an aborter waits for the start; a broadcast with none would wake the waiting
        // submitter for nothing.
        if (abortersWaiting > 0)
            monitor.Signal();
        monitor.Unlock();

        std::optional<Exception> failure;
        bool completed = false;
        try {
            CheckAborted();
            request->Execute(*this);
            completed = true;
        } catch (const Exception& error) {
            failure.emplace(error);
            failure->uri = withoutCredentials(error.uri);
        } catch (const std::bad_alloc& error) {
            failure.emplace(engineError<Exception>(OUT_OF_RESOURCES, __FILE__, __LINE__));
            failure->systemMessage = error.what();
        } catch (...) {
            // A foreign exception must not leave the worker: it becomes the request's outcome.
            failure.emplace(engineError<Exception>(UNKNOWN_ERROR, __FILE__, __LINE__));
        }

        monitor.Lock();
        // Only the outcome counts: an aborted OpenConnection that completed is still connected.
        if (completed) {
            if (request->isNamed("OpenConnection"))
                connected = true;
            else if (request->isNamed("CloseConnection"))
                connected = false;
        }
        // An abort requested at any time during the request makes it end with ABORTED.
        if (state == RequestStateAborted && (!failure || failure->category != ABORTED))
            failure.emplace(engineError<Exception>(ABORTED, __FILE__, __LINE__));
        if (failure) {
            lastError = *failure;
            hasError = true;
        }
        finishRequest(request);
    }

    // Delivers the final notification of the current request and destroys it. An asynchronous
    // request stops being current before the notification, so that its listener can hand over
    // the next one; a waiting one after it, so that its caller wakes after the listener ran.
    void finishRequest(RequestType* request)
    {
        std::unique_ptr<RequestType> finished;
        if (request->asynchronous)
            finished = std::move(currentRequest);
        NotifyListener(hasError ? ChannelEventFailed : ChannelEventSucceeded, request);
        if (!request->asynchronous) {
            finished = std::move(currentRequest);
            if (synchronousCaller) {
                synchronousCaller->finished = true;
                if (hasError)
                    synchronousCaller->error.emplace(lastError);
                synchronousCaller = nullptr;
            }
        }
        monitor.Signal();
        finished.reset();
    }

    NetChannel* owner;
    ChannelMonitor monitor;
    kelm_pthread_t workerThread;
    Exception lastError;
    bool connected;
    bool hasError;
    // Written with the lock held; CheckAborted and IsAborted read it without.
    EngineAtomic<RequestState> state;
    std::unique_ptr<RequestType> currentRequest;
    double progressDone;
    double progressTotal;
    std::string statusMessage;
    SynchronousCaller* synchronousCaller; // the waiting submitter of currentRequest, if any
    int callersInside;
    // Aborters waiting for the current request to start; read and written with the lock held.
    int abortersWaiting = 0;
};

} // namespace KelmOstrel

#endif

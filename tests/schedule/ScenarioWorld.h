#ifndef OSTREL_TESTS_SCHEDULE_SCENARIOWORLD_H
#define OSTREL_TESTS_SCHEDULE_SCENARIOWORLD_H

#include "ControlledScheduler.h"
#include "ScriptedChannel.h"

#include <OstrelLAN/NetChannelListener.h>
#include <OstrelLAN/OstrelException.h>
#include <OstrelLAN/PropertyList.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

// What a scenario builds and observes during one execution, and the properties checked on it.
namespace OstrelSchedule {

// The scripted processor, telling the scenario when the worker destroys it.
class ObservedProcessor : public OstrelTest::ScriptedProcessor {
public:
    using ScriptedProcessor::ScriptedProcessor;

protected:
    ~ObservedProcessor() override;
};

// The channel object, shutting its processor down first as the module's own does, and telling
// the scenario where the teardown of its bases begins.
class ObservedChannel : public KelmOstrel::RequestDelegator<KelmOstrel::LANNetChannel, ObservedProcessor> {
public:
    ~ObservedChannel() override { ShutdownProcessor(); }
    ObservedProcessor& observed() { return *processor; }

private:
    // The last member, so destroyed after this class's destructor and right before the
    // delegator's.
    struct BaseTeardown {
        ObservedChannel& channel;
        ~BaseTeardown();
    };
    BaseTeardown baseTeardown{*this};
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
    ObservedProcessor* processor = nullptr; // of the channel it was handed to
    // While a notification runs: the channel it was given, the sequence at its start and its
    // thread; otherwise null and 0.
    KelmOstrel::NetChannel* notifyingChannel = nullptr;
    long notifyingSince = 0;
    kelm_pthread_t notifyingThread = 0;
    bool waiting = false;
    bool returned = false;
    bool threw = false;
    int thrown = 0;
    long returnSequence = 0;
    KelmOstrel::PropertyList properties;
    std::vector<Notification> notifications;
    std::function<void(int event)> onNotify;
};

// A scenario's channel and requests. Only the running thread touches it, and every switch
// between threads goes through the scheduler's lock, so it needs no lock of its own.
struct ScenarioWorld {
    explicit ScenarioWorld(Execution& execution) : execution(execution) {}

    Execution& execution;
    long sequence = 0;
    int channelsMade = 0;
    int processorsDestroyed = 0;
    ObservedChannel* channel = nullptr;
    ObservedProcessor* processor = nullptr;
    long deleteBegan = 0; // the sequence when deleteChannel began, 0 before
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
        deleteBegan = ++sequence;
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
        request.processor = processor;
        try {
            if (failing)
                channel->SetProperties(request.properties, &request, asynchronous);
            else
                channel->GetProperties(request.properties, &request, asynchronous);
        } catch (const KelmOstrel::OstrelException& error) {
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
    // A notification that was running when the host began to delete the channel may still
    // call the channel through its pointer: the bases' teardown must wait for it to return
    // (the deleting notification itself excepted).
    void baseTeardownBegins(const ObservedProcessor* of);

    // The first property that failed on this execution, empty when all held.
    std::string check() const;
};

// The world of the execution now running; scenarios run one execution at a time.
extern ScenarioWorld* activeWorld;

bool isRefused(const Submission& request);
bool isFinal(int event);
bool endedWith(const Submission& request, int event, int category = 0);

} // namespace OstrelSchedule

#endif

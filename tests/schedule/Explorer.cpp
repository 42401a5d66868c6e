/*
 * Runs a scenario repeatedly under chosen schedules and stops at the first failure, keeping the
 * ranks that led to it. TracingChooser follows a given prefix of ranks, then a policy or rank 0,
 * and records each answer in its trace. exploreWithinPreemptions derives the next prefix from that
 * trace, depth first; explorePriorities picks threads by random priorities; replaySchedule follows
 * one stored schedule. The live chooser's trace is also reachable through a global, so that the
 * crash handler can print the schedule so far.
 */
#include "Explorer.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <random>
#include <sstream>

#include <unistd.h>

namespace OstrelSchedule {

namespace {

// The option at `rank` in a point's order: the continuing thread first, then the others.
std::size_t optionAtRank(const ChoicePoint& point, std::size_t rank)
{
    if (point.continuing < 0)
        return rank;
    const std::size_t continuing = static_cast<std::size_t>(point.continuing);
    if (rank == 0)
        return continuing;
    // With `continuing` 2 of four options, ranks 0, 1, 2, 3 give options 2, 0, 1, 3. Options after
    // the continuing one keep their index as rank, which is why spuriousFrom also holds for ranks.
    return rank <= continuing ? rank - 1 : rank;
}

std::size_t rankOfOption(const ChoicePoint& point, std::size_t option)
{
    if (point.continuing < 0)
        return option;
    const std::size_t continuing = static_cast<std::size_t>(point.continuing);
    if (option == continuing)
        return 0;
    // The inverse of optionAtRank: with `continuing` 2, option 1 has rank 2 and option 3 has rank
    // 3.
    return option < continuing ? option + 1 : option;
}

// Choices are kept as ranks rather than thread ids, because ids differ between executions while
// ranks can be replayed.
struct TracedChoice {
    std::size_t rank;
    std::size_t options;
    bool preemptible;         // a rank above 0 is a preemption
    std::size_t spuriousFrom; // ranks from here on are spurious wake-ups, each a preemption

    // With three options and spuriousFrom 2, ranks 0, 1, 2 cost 0, 1, 1 at a preemptible point and
    // 0, 0, 1 at any other.
    int cost(std::size_t of) const { return of >= spuriousFrom || (preemptible && of > 0) ? 1 : 0; }
};

// Globals, because a signal handler is given only the signal number. Null while no TracingChooser
// is alive.
const std::vector<TracedChoice>* crashTrace = nullptr;
const char* crashContext = "";
int crashExitCode = -1;

// Follows a prefix of ranks, then asks `policy` (the default rank 0 when it has none).
class TracingChooser : public Chooser {
public:
    explicit TracingChooser(const Schedule& prefix) : prefix(prefix) { crashTrace = &trace; }
    ~TracingChooser() override { crashTrace = nullptr; }
    TracingChooser(const TracingChooser&) = delete;
    TracingChooser& operator=(const TracingChooser&) = delete;

    std::size_t choose(const ChoicePoint& point) override
    {
        std::size_t rank = 0;
        // The trace size is the number of the current choice. A prefix rank beyond the options is
        // cut to the last one; the point must have at least one option, or the subtraction wraps.
        if (trace.size() < prefix.size())
            rank = std::min(prefix[trace.size()], point.options.size() - 1);
        else if (policy)
            rank = policy(point, trace.size());
        // Recorded before the chosen thread goes on, so a crash right after this choice still
        // shows it.
        trace.push_back(TracedChoice{rank, point.options.size(), point.continuing >= 0 && !point.waiterChoice,
                                     point.spuriousFrom});
        return optionAtRank(point, rank);
    }

    // Gets the point and the number of the choice, and returns a rank, not an option index.
    std::function<std::size_t(const ChoicePoint&, std::size_t)> policy;
    std::vector<TracedChoice> trace;

private:
    // A reference: the schedule must outlive the chooser and stay unchanged during the run.
    const Schedule& prefix;
};

Schedule ranksOf(const std::vector<TracedChoice>& trace)
{
    Schedule ranks;
    for (const TracedChoice& choice : trace)
        ranks.push_back(choice.rank);
    // Trailing zeros can go, since a replay takes rank 0 past the end of its prefix: 0 2 0 0
    // becomes 0 2.
    while (!ranks.empty() && ranks.back() == 0)
        ranks.pop_back();
    return ranks;
}

void noteOutcome(Exploration& exploration, const RunOutcome& outcome, const std::vector<TracedChoice>& trace)
{
    if (!outcome.failure.empty()) {
        exploration.failure = outcome.failure;
        exploration.failingSchedule = ranksOf(trace);
    }
}

void writeText(const char* text) { (void)!write(STDERR_FILENO, text, std::strlen(text)); }

void writeNumber(std::size_t number)
{
    char digits[24];
    std::size_t length = 0;
    // Digits come out lowest first and are reversed below. The do loop makes 0 print as "0", and
    // 24 characters hold the 20 digits of the largest 64-bit value and the end mark.
    do
        digits[length++] = static_cast<char>('0' + number % 10);
    while ((number /= 10) != 0);
    char text[24];
    for (std::size_t i = 0; i < length; ++i)
        text[i] = digits[length - 1 - i];
    text[length] = 0;
    writeText(text);
}

// Only what a signal handler may do: write the schedule so far, then end.
extern "C" void onCrash(int signalNumber)
{
    writeText("crashed (signal ");
    writeNumber(static_cast<std::size_t>(signalNumber));
    writeText(") in ");
    writeText(crashContext);
    writeText(" on schedule [");
    if (crashTrace) {
        // Trims zeros as ranksOf does, but in place, because a handler must not allocate.
        std::size_t end = crashTrace->size();
        while (end > 0 && (*crashTrace)[end - 1].rank == 0)
            --end;
        for (std::size_t i = 0; i < end; ++i) {
            if (i)
                writeText(" ");
            writeNumber((*crashTrace)[i].rank);
        }
    }
    writeText("]\n");
    if (crashExitCode >= 0)
        _exit(crashExitCode);
    // Without the default action restored, the raise would lead back into this handler.
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

} // namespace

void reportCrashes(int exitCode)
{
    // Stored before any handler is installed, so a crash in between already finds it.
    crashExitCode = exitCode;
    for (int signalNumber : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        std::signal(signalNumber, onCrash);
}

// Keeps the pointer, not the text, so the string must stay valid until another replaces it.
void setCrashContext(const char* what) { crashContext = what; }

std::string scheduleText(const Schedule& schedule)
{
    std::ostringstream text;
    for (std::size_t i = 0; i < schedule.size(); ++i)
        text << (i ? " " : "") << schedule[i];
    return text.str();
}

Schedule parseSchedule(const std::string& text)
{
    Schedule schedule;
    std::istringstream in(text);
    std::size_t rank;
    // Stops at the first token that is not a number; empty text gives the empty, default schedule.
    while (in >> rank)
        schedule.push_back(rank);
    return schedule;
}

Exploration exploreWithinPreemptions(const ScenarioRunner& run, int preemptions, std::size_t limit)
{
    Exploration exploration;
    Schedule prefix;
    for (;;) {
        TracingChooser chooser(prefix);
        const RunOutcome outcome = run(chooser);
        ++exploration.schedules;
        noteOutcome(exploration, outcome, chooser.trace);
        if (!exploration.failure.empty())
            return exploration;
        // Returns without looking for a next schedule, so `exhausted` stays false even if this was
        // the last one.
        if (exploration.schedules >= limit)
            return exploration;
        // The deepest choice with an untried rank that keeps within the bound comes next.
        const std::vector<TracedChoice>& trace = chooser.trace;
        // used[i] is the number of preemptions spent before choice i.
        std::vector<int> used(trace.size() + 1, 0);
        for (std::size_t i = 0; i < trace.size(); ++i)
            used[i + 1] = used[i] + trace[i].cost(trace[i].rank);
        bool advanced = false;
        for (std::size_t i = trace.size(); i-- > 0;) {
            const std::size_t next = trace[i].rank + 1;
            if (next >= trace[i].options)
                continue;
            // Costs grow with the rank, so a rank over the bound has only dearer ones after it.
            if (used[i] + trace[i].cost(next) > preemptions)
                continue;
            // Ranks before i are kept, and later ones fall back to the default. For ranks 0 1 0
            // with two options each, all preemptible, and a bound of 1, `used` is 0 0 1 1: choice
            // 2 would cost 2 in all, choice 1 has no rank left, so choice 0 moves on and the
            // prefix becomes 1.
            prefix.clear();
            for (std::size_t j = 0; j < i; ++j)
                prefix.push_back(trace[j].rank);
            prefix.push_back(next);
            advanced = true;
            break;
        }
        if (!advanced) {
            exploration.exhausted = true;
            return exploration;
        }
    }
}

Exploration explorePriorities(const ScenarioRunner& run, std::uint64_t seed, std::size_t runs, int depth)
{
    Exploration exploration;
    // The length of the default schedule tells where priority changes may fall.
    std::size_t length = 1;
    {
        const Schedule none;
        TracingChooser chooser(none);
        run(chooser);
        length = std::max<std::size_t>(chooser.trace.size(), 1);
    }
    // One generator feeds all runs, so a failure in a later run depends on the draws of those
    // before it.
    std::mt19937_64 random(seed);
    const Schedule none;
    for (std::size_t r = 0; r < runs; ++r) {
        std::map<kelm_pthread_t, long> priority;
        std::vector<std::size_t> changes;
        // A depth of 3 draws two change steps, a depth of 1 none. Steps may lie past the default
        // length, as other schedules can be longer; a step that is never reached has no effect.
        for (int d = 1; d < depth; ++d)
            changes.push_back(std::uniform_int_distribution<std::size_t>(0, length * 2)(random));
        // Lowered priorities run -1, -2 and so on, below every starting priority (1000 or more)
        // and below those lowered earlier.
        long lowered = 0;
        TracingChooser chooser(none);
        chooser.policy = [&](const ChoicePoint& point, std::size_t step) -> std::size_t {
            if (point.waiterChoice)
                return std::uniform_int_distribution<std::size_t>(0, point.options.size() - 1)(random);
            // Priorities choose among the threads that can run; no spurious wake-ups here.
            std::size_t best = 0;
            for (std::size_t i = 0; i < point.options.size() && i < point.spuriousFrom; ++i) {
                auto found = priority.find(point.options[i]);
                // A thread gets its priority when it first appears among the options and keeps it
                // until a change step lowers it.
                if (found == priority.end())
                    found = priority.emplace(point.options[i], 1000 + static_cast<long>(random() % 100000)).first;
                if (found->second > priority[point.options[best]])
                    best = i;
            }
            if (std::find(changes.begin(), changes.end(), step) != changes.end())
                priority[point.options[best]] = --lowered;
            // The chooser expects a rank, and the trace then holds ranks that replay without these
            // priorities.
            return rankOfOption(point, best);
        };
        const RunOutcome outcome = run(chooser);
        ++exploration.schedules;
        noteOutcome(exploration, outcome, chooser.trace);
        if (!exploration.failure.empty())
            return exploration;
    }
    // Here it means that all requested runs are done, not that every schedule was tried.
    exploration.exhausted = true;
    return exploration;
}

RunOutcome replaySchedule(const ScenarioRunner& run, const Schedule& schedule)
{
    TracingChooser chooser(schedule);
    return run(chooser);
}

} // namespace OstrelSchedule

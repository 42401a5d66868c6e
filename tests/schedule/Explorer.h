#ifndef OSTREL_TESTS_SCHEDULE_EXPLORER_H
#define OSTREL_TESTS_SCHEDULE_EXPLORER_H

#include "ControlledScheduler.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace OstrelSchedule {

// A schedule is the list of choices made at the points that had more than one option, each
// as a rank: 0 is the default (the running thread goes on, else the first that can run), and
// a rank above 0 with a running thread that could go on is a preemption. Trailing zeros are
// left out, since replaying takes the default after the list ends.
typedef std::vector<std::size_t> Schedule;

std::string scheduleText(const Schedule& schedule);
Schedule parseSchedule(const std::string& text);

// What one execution of a scenario found.
struct RunOutcome {
    std::string failure; // empty when every property held
};

// Runs the scenario once, making its choices through the chooser.
typedef std::function<RunOutcome(Chooser&)> ScenarioRunner;

struct Exploration {
    std::size_t schedules = 0;
    bool exhausted = false; // every schedule within the bound was run
    std::string failure;
    Schedule failingSchedule;
};

// Every schedule with at most `preemptions` preemptions, depth first, stopping at the first
// failure or after `limit` schedules.
Exploration exploreWithinPreemptions(const ScenarioRunner& run, int preemptions, std::size_t limit);

// Randomized priority schedules (PCT, depth `depth`), `runs` of them from `seed`.
Exploration explorePriorities(const ScenarioRunner& run, std::uint64_t seed, std::size_t runs, int depth);

// Runs the given schedule once.
RunOutcome replaySchedule(const ScenarioRunner& run, const Schedule& schedule);

// A crash of the code under test (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) prints the choices
// made so far and `what` names the scenario; the process then ends with `exitCode`, or by the
// signal itself when it is negative.
void reportCrashes(int exitCode);
void setCrashContext(const char* what);

} // namespace OstrelSchedule

#endif

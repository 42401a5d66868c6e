/*
 * Replays a scenario's stored failing schedules, then looks for new failures in up to three
 * passes: bounded by preemptions, bounded with spurious wake-ups, and randomized priorities. The
 * passes share a fixture whose runner hands single executions to the explorer and gathers their
 * outcomes in one set. A failure found by a pass is appended to the scenario's file, which the
 * next run reads first, and the later passes are skipped. A failed replay is reported but does not
 * stop the search.
 */
#include "Explorer.h"
#include "Scenarios.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <set>
#include <string>

namespace {

using OstrelSchedule::Exploration;
using OstrelSchedule::ScenarioPlan;
using OstrelSchedule::Schedule;

// A stored line names the mode its ranks were chosen in: with spurious wake-ups the options differ.
const std::string kPlainMarker = "schedule:";
// The plain marker is not a prefix of this one: their ninth characters are ':' and a space, so a
// line matches at most one.
const std::string kSpuriousMarker = "schedule with spurious wake-ups:";

std::string regressionFile(const std::string& scenario)
{
    return std::string(OSTREL_SCHEDULE_REGRESSIONS) + "/" + scenario + ".txt";
}

// Keeps a failing schedule beside the others, so that every later run replays it first.
void storeRegression(const std::string& scenario, bool spurious, const Schedule& schedule, const std::string& failure)
{
    // Append mode creates the file on a scenario's first failure and keeps the earlier lines
    // afterwards.
    std::ofstream out(regressionFile(scenario), std::ios::app);
    out << (spurious ? kSpuriousMarker : kPlainMarker) << " " << OstrelSchedule::scheduleText(schedule) << " # "
        << failure << "\n";
}

// Longer runs by hand: OSTREL_SCHEDULE_PREEMPTIONS raises the bound of every scenario,
// OSTREL_SCHEDULE_RUNS the number of randomized schedules, OSTREL_SCHEDULE_SEED picks them.
std::uint64_t fromEnvironment(const char* name, std::uint64_t fallback)
{
    const char* text = std::getenv(name);
    // Unset and empty both give the fallback; an explicit 0 is kept, which for the number of runs
    // turns the randomized pass off.
    return text && *text ? std::strtoull(text, nullptr, 10) : fallback;
}

class EveryScheduleTest : public ::testing::TestWithParam<ScenarioPlan> {
protected:
    OstrelSchedule::ScenarioRunner runner(bool spurious)
    {
        const ScenarioPlan& plan = GetParam();
        // Captures the fixture and refers to its parameter, so the returned runner must not
        // outlive the test.
        return [this, &plan, spurious](OstrelSchedule::Chooser& chooser) {
            return OstrelSchedule::runScenario(plan, spurious, chooser, &outcomes);
        };
    }

    // Explores within the bound; false after reporting (and storing) a failure.
    bool exploreBounded(bool spurious, int planned)
    {
        const ScenarioPlan& plan = GetParam();
        const int bound = static_cast<int>(
            fromEnvironment("OSTREL_SCHEDULE_PREEMPTIONS", static_cast<std::uint64_t>(planned)));
        // A bound raised above the plan's also lifts the schedule limit, since the larger search
        // would otherwise stop early. With 2 planned, a setting of 3 runs unlimited, while 1 keeps
        // the plan's limit.
        const std::size_t limit = bound > planned ? static_cast<std::size_t>(-1) : plan.scheduleLimit;
        const Exploration found = OstrelSchedule::exploreWithinPreemptions(runner(spurious), bound, limit);
        std::cout << "[ schedule ] " << plan.name << ": " << found.schedules << " schedules within " << bound
                  << " preemptions" << (spurious ? ", with spurious wake-ups" : "")
                  << (found.exhausted ? " (all of them)" : " (stopped at the limit)") << std::endl;
        if (found.failure.empty())
            return true;
        storeRegression(plan.name, spurious, found.failingSchedule, found.failure);
        ADD_FAILURE() << plan.name << ": " << found.failure << "\n  replay with schedule ["
                      << OstrelSchedule::scheduleText(found.failingSchedule) << "]"
                      << (spurious ? " with spurious wake-ups" : "") << " (stored in " << regressionFile(plan.name)
                      << ")";
        return false;
    }

    // Filled by replays and bounded passes alike; gtest builds a new fixture for each scenario, so
    // it starts empty.
    std::set<std::string> outcomes;
};

TEST_P(EveryScheduleTest, HoldsEveryPropertyOnEverySchedule)
{
    const ScenarioPlan& plan = GetParam();
    OstrelSchedule::reportCrashes(-1);
    OstrelSchedule::setCrashContext(plan.name);

    // Schedules that once failed come first.
    std::ifstream stored(regressionFile(plan.name));
    std::string line;
    std::size_t replayed = 0;
    // With no file yet the stream fails to open and the loop body never runs.
    while (std::getline(stored, line)) {
        const bool spurious = line.compare(0, kSpuriousMarker.size(), kSpuriousMarker) == 0;
        const std::string& marker = spurious ? kSpuriousMarker : kPlainMarker;
        if (!spurious && line.compare(0, marker.size(), marker) != 0)
            continue;
        // Takes what lies between marker and '#': in "schedule: X # msg" the '#' is at 12 and the
        // marker is 9 long, so 3 characters, " X ", remain. Without a '#' the length is huge and
        // substr stops at the line's end.
        const std::string choices = line.substr(marker.size(), line.find('#') - marker.size());
        ++replayed;
        const OstrelSchedule::RunOutcome outcome =
            OstrelSchedule::replaySchedule(runner(spurious), OstrelSchedule::parseSchedule(choices));
        EXPECT_EQ(outcome.failure, "") << "stored schedule [" << choices << "] of " << plan.name;
    }
    std::cout << "[ schedule ] " << plan.name << ": " << replayed << " stored schedules replayed" << std::endl;

    if (!exploreBounded(false, plan.preemptions))
        return;
    // Checked before the spurious pass, whose runs add to the same set.
    for (const std::string& expected : plan.expectedOutcomes)
        EXPECT_TRUE(outcomes.count(expected)) << plan.name << ": no schedule ended with '" << expected << "'";
    if (!exploreBounded(true, plan.spuriousPreemptions))
        return;

    // A plan with 0 runs stays out of the randomized pass whatever the environment says.
    const std::size_t runs = plan.priorityRuns == 0 ? 0 : fromEnvironment("OSTREL_SCHEDULE_RUNS", plan.priorityRuns);
    if (runs > 0) {
        const std::uint64_t seed = fromEnvironment("OSTREL_SCHEDULE_SEED", 20261224);
        const Exploration randomized = OstrelSchedule::explorePriorities(runner(false), seed, runs, 3);
        std::cout << "[ schedule ] " << plan.name << ": " << randomized.schedules
                  << " randomized priority schedules, seed " << seed << std::endl;
        if (!randomized.failure.empty()) {
            // Stored as plain because this pass used runner(false); the replay must run in the
            // same mode.
            storeRegression(plan.name, false, randomized.failingSchedule, randomized.failure);
            ADD_FAILURE() << plan.name << ": " << randomized.failure << " (seed " << seed
                          << ")\n  replay with schedule [" << OstrelSchedule::scheduleText(randomized.failingSchedule)
                          << "]";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Engine, EveryScheduleTest, ::testing::ValuesIn(OstrelSchedule::scenarioPlans()),
                         [](const ::testing::TestParamInfo<ScenarioPlan>& info) {
                             // gtest accepts only letters, digits and underscores here, so "a-b"
                             // becomes "a_b"; names must still differ after that.
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (c == '-')
                                     c = '_';
                             return name;
                         });

} // namespace

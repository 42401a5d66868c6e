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

std::string regressionFile(const std::string& scenario)
{
    return std::string(OSTREL_SCHEDULE_REGRESSIONS) + "/" + scenario + ".txt";
}

// Keeps a failing schedule beside the others, so that every later run replays it first.
void storeRegression(const std::string& scenario, const Schedule& schedule, const std::string& failure)
{
    std::ofstream out(regressionFile(scenario), std::ios::app);
    out << "schedule: " << OstrelSchedule::scheduleText(schedule) << " # " << failure << "\n";
}

// Longer runs by hand: OSTREL_SCHEDULE_PREEMPTIONS raises the bound of every scenario,
// OSTREL_SCHEDULE_RUNS the number of randomized schedules, OSTREL_SCHEDULE_SEED picks them.
std::uint64_t fromEnvironment(const char* name, std::uint64_t fallback)
{
    const char* text = std::getenv(name);
    return text && *text ? std::strtoull(text, nullptr, 10) : fallback;
}

class EveryScheduleTest : public ::testing::TestWithParam<ScenarioPlan> {};

TEST_P(EveryScheduleTest, HoldsEveryPropertyOnEverySchedule)
{
    const ScenarioPlan& plan = GetParam();
    std::set<std::string> outcomes;
    const OstrelSchedule::ScenarioRunner run = [&](OstrelSchedule::Chooser& chooser) {
        return OstrelSchedule::runScenario(plan.name, chooser, &outcomes);
    };

    // Schedules that once failed come first.
    std::ifstream stored(regressionFile(plan.name));
    std::string line;
    std::size_t replayed = 0;
    while (std::getline(stored, line)) {
        const std::string marker = "schedule:";
        if (line.compare(0, marker.size(), marker) != 0)
            continue;
        const std::string choices = line.substr(marker.size(), line.find('#') - marker.size());
        ++replayed;
        const OstrelSchedule::RunOutcome outcome =
            OstrelSchedule::replaySchedule(run, OstrelSchedule::parseSchedule(choices));
        EXPECT_EQ(outcome.failure, "") << "stored schedule [" << choices << "] of " << plan.name;
    }

    const int preemptions =
        static_cast<int>(fromEnvironment("OSTREL_SCHEDULE_PREEMPTIONS", static_cast<std::uint64_t>(plan.preemptions)));
    const std::size_t limit = preemptions > plan.preemptions ? static_cast<std::size_t>(-1) : plan.scheduleLimit;
    const Exploration bounded = OstrelSchedule::exploreWithinPreemptions(run, preemptions, limit);
    std::cout << "[ schedule ] " << plan.name << ": " << replayed << " stored, " << bounded.schedules
              << " schedules within " << preemptions << " preemptions"
              << (bounded.exhausted ? " (all of them)" : " (stopped at the limit)") << std::endl;
    if (!bounded.failure.empty()) {
        storeRegression(plan.name, bounded.failingSchedule, bounded.failure);
        ADD_FAILURE() << plan.name << ": " << bounded.failure << "\n  replay with schedule ["
                      << OstrelSchedule::scheduleText(bounded.failingSchedule) << "] (stored in "
                      << regressionFile(plan.name) << ")";
        return;
    }
    if (bounded.exhausted) {
        for (const std::string& expected : plan.expectedOutcomes)
            EXPECT_TRUE(outcomes.count(expected)) << plan.name << ": no schedule ended with '" << expected << "'";
    }

    Exploration randomized;
    const std::size_t runs = plan.priorityRuns == 0 ? 0 : fromEnvironment("OSTREL_SCHEDULE_RUNS", plan.priorityRuns);
    if (runs > 0) {
        const std::uint64_t seed = fromEnvironment("OSTREL_SCHEDULE_SEED", 20261224);
        randomized = OstrelSchedule::explorePriorities(run, seed, runs, 3);
        std::cout << "[ schedule ] " << plan.name << ": " << randomized.schedules
                  << " randomized priority schedules, seed " << seed << std::endl;
        if (!randomized.failure.empty()) {
            storeRegression(plan.name, randomized.failingSchedule, randomized.failure);
            ADD_FAILURE() << plan.name << ": " << randomized.failure << " (seed " << seed
                          << ")\n  replay with schedule [" << OstrelSchedule::scheduleText(randomized.failingSchedule)
                          << "]";
        }
    }

    const Exploration& late = bounded.lateReturn.empty() ? randomized : bounded;
    if (!late.lateReturn.empty())
        std::cout << "[ schedule ] " << plan.name << ": known race, not failed: " << late.lateReturn
                  << "\n             schedule [" << OstrelSchedule::scheduleText(late.lateReturnSchedule) << "]"
                  << std::endl;
}

INSTANTIATE_TEST_SUITE_P(Engine, EveryScheduleTest, ::testing::ValuesIn(OstrelSchedule::scenarioPlans()),
                         [](const ::testing::TestParamInfo<ScenarioPlan>& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (c == '-')
                                     c = '_';
                             return name;
                         });

} // namespace

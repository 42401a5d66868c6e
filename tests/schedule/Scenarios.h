#ifndef OSTREL_TESTS_SCHEDULE_SCENARIOS_H
#define OSTREL_TESTS_SCHEDULE_SCENARIOS_H

#include "Explorer.h"

#include <cstddef>
#include <set>
#include <string>
#include <vector>

namespace OstrelSchedule {

// How a scenario is explored: every schedule within the preemption bound; every schedule
// within a smaller bound in which waiting threads may also wake without a signal (each such
// wake-up counts as a preemption); and for the larger ones randomized priority schedules.
struct ScenarioPlan {
    const char* name;
    int preemptions;
    int spuriousPreemptions;
    std::size_t scheduleLimit;
    std::size_t priorityRuns; // 0: none
    // Outcomes that some schedule must show when the bounded search is complete.
    std::vector<std::string> expectedOutcomes;
};

const std::vector<ScenarioPlan>& scenarioPlans();

// Runs the scenario once; the outcomes it showed are added to `outcomes` when given.
RunOutcome runScenario(const ScenarioPlan& plan, bool spuriousWakeups, Chooser& chooser,
                       std::set<std::string>* outcomes = nullptr);

} // namespace OstrelSchedule

#endif

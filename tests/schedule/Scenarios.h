#ifndef OSTREL_TESTS_SCHEDULE_SCENARIOS_H
#define OSTREL_TESTS_SCHEDULE_SCENARIOS_H

#include "Explorer.h"

#include <cstddef>
#include <set>
#include <string>
#include <vector>

namespace OstrelSchedule {

// How a scenario is explored: every schedule within the preemption bound, and for the larger
// ones also randomized priority schedules.
struct ScenarioPlan {
    const char* name;
    int preemptions;
    std::size_t scheduleLimit;
    std::size_t priorityRuns; // 0: none
    // Outcomes that some schedule must show when the bounded search is complete.
    std::vector<std::string> expectedOutcomes;
};

const std::vector<ScenarioPlan>& scenarioPlans();

// Runs the named scenario once; the outcomes it showed are added to `outcomes` when given.
RunOutcome runScenario(const std::string& name, Chooser& chooser, std::set<std::string>* outcomes = nullptr);

} // namespace OstrelSchedule

#endif

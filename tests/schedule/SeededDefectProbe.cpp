#include "Explorer.h"
#include "Scenarios.h"

#include <cstdio>
#include <cstdlib>
#include <string>

// Built once per seeded defect, over an engine with that defect: explores the scenarios until
// one fails, prints which and after how many schedules, and checks that the printed schedule
// fails again when replayed. Exits 0 when the defect was caught, 1 when it went unseen.
int main()
{
    std::size_t total = 0;
    for (const OstrelSchedule::ScenarioPlan& plan : OstrelSchedule::scenarioPlans()) {
        const OstrelSchedule::ScenarioRunner run = [&](OstrelSchedule::Chooser& chooser) {
            return OstrelSchedule::runScenario(plan.name, chooser);
        };
        OstrelSchedule::Exploration found = OstrelSchedule::exploreWithinPreemptions(run, plan.preemptions, 5000);
        if (found.failure.empty() && plan.priorityRuns > 0) {
            total += found.schedules;
            found = OstrelSchedule::explorePriorities(run, 20261224, plan.priorityRuns, 3);
        }
        total += found.schedules;
        if (found.failure.empty())
            continue;
        const OstrelSchedule::RunOutcome again = OstrelSchedule::replaySchedule(run, found.failingSchedule);
        std::printf("caught by %s after %zu schedules (%zu in all): %s\nschedule [%s]\nreplayed: %s\n", plan.name,
                    found.schedules, total, found.failure.c_str(),
                    OstrelSchedule::scheduleText(found.failingSchedule).c_str(),
                    again.failure.empty() ? "passed (not replayable)" : again.failure.c_str());
        std::fflush(stdout);
        // Threads of failed executions stay parked: leave without running static destructors.
        std::_Exit(again.failure.empty() ? 2 : 0);
    }
    std::printf("not caught in %zu schedules\n", total);
    std::fflush(stdout);
    std::_Exit(1);
}

#include "Explorer.h"
#include "Scenarios.h"

#include <cstdio>
#include <cstdlib>
#include <string>

// Built once per seeded defect, over an engine with that defect: explores the scenarios as
// schedule_tests does until one fails, prints which and after how many schedules, and checks
// that the printed schedule fails again when replayed. Exits 0 when the defect was caught,
// 1 when it went unseen, 2 when its schedule did not replay.
int main()
{
    // A defect may crash the engine: that is caught too, with the schedule that crashed it.
    OstrelSchedule::reportCrashes(0);
    std::size_t total = 0;
    for (const OstrelSchedule::ScenarioPlan& plan : OstrelSchedule::scenarioPlans()) {
        OstrelSchedule::setCrashContext(plan.name);
        for (int pass = 0; pass < 3; ++pass) {
            const bool spurious = pass == 1;
            const OstrelSchedule::ScenarioRunner run = [&](OstrelSchedule::Chooser& chooser) {
                return OstrelSchedule::runScenario(plan, spurious, chooser);
            };
            OstrelSchedule::Exploration found;
            if (pass < 2)
                found = OstrelSchedule::exploreWithinPreemptions(run, spurious ? plan.spuriousPreemptions
                                                                               : plan.preemptions,
                                                                 plan.scheduleLimit);
            else if (plan.priorityRuns > 0)
                found = OstrelSchedule::explorePriorities(run, 20261224, plan.priorityRuns, 3);
            total += found.schedules;
            if (found.failure.empty())
                continue;
            const OstrelSchedule::RunOutcome again = OstrelSchedule::replaySchedule(run, found.failingSchedule);
            std::printf("caught by %s (%s) after %zu schedules (%zu in all): %s\nschedule [%s]\nreplayed: %s\n",
                        plan.name,
                        pass == 0   ? "bounded"
                        : spurious ? "bounded, spurious wake-ups"
                                   : "randomized priorities",
                        found.schedules, total, found.failure.c_str(),
                        OstrelSchedule::scheduleText(found.failingSchedule).c_str(),
                        again.failure.empty() ? "passed (not replayable)" : again.failure.c_str());
            std::fflush(stdout);
            // Threads of failed executions stay parked: leave without running static destructors.
            std::_Exit(again.failure.empty() ? 2 : 0);
        }
    }
    std::printf("not caught in %zu schedules\n", total);
    std::fflush(stdout);
    std::_Exit(1);
}

#ifndef OSTREL_TESTS_SCHEDULE_SCHEDULEDLIVEWORKERS_H
#define OSTREL_TESTS_SCHEDULE_SCHEDULEDLIVEWORKERS_H

namespace OstrelSchedule {

// Forgets the count and its lock and condition, which belonged to the previous execution.
void resetLiveWorkers();
int liveWorkerCount();

} // namespace OstrelSchedule

#endif

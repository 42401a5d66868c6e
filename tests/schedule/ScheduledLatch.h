#ifndef OSTREL_TESTS_SCHEDULE_SCHEDULEDLATCH_H
#define OSTREL_TESTS_SCHEDULE_SCHEDULEDLATCH_H

#include <Kelm/Thread.h>

namespace OstrelSchedule {

// A one-shot gate on the thread layer, so that waiting for it is a point the scheduler sees.
class ScheduledLatch {
public:
    void open()
    {
        make();
        kelm_pthread_mutex_lock(&mutex);
        opened = true;
        kelm_pthread_cond_broadcast(&condition);
        kelm_pthread_mutex_unlock(&mutex);
    }
    void wait()
    {
        make();
        kelm_pthread_mutex_lock(&mutex);
        while (!opened)
            kelm_pthread_cond_wait(&condition, &mutex);
        kelm_pthread_mutex_unlock(&mutex);
    }

private:
    // Made on first use: the objects belong to the execution that uses them.
    void make()
    {
        if (made)
            return;
        kelm_pthread_mutex_init(&mutex, nullptr);
        kelm_pthread_cond_init(&condition, nullptr);
        made = true;
    }
    bool made = false;
    bool opened = false;
    kelm_pthread_mutex_t mutex = nullptr;
    kelm_pthread_cond_t condition = nullptr;
};

} // namespace OstrelSchedule

#endif

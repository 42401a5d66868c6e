#include "private/LiveWorkers.h"

namespace KelmOstrel {

// A worker's thread holds the module until it has ended, so nobody needs to join it; and
// when the process ends, Windows has stopped every other thread before the module is told.
void LiveWorkers::Started(kelm_pthread_t worker)
{
    kelm_pthread_detach(worker);
}

void LiveWorkers::Entered() {}

void LiveWorkers::Quitting() {}

void LiveWorkers::Ended() {}

void LiveWorkers::JoinAllAtUnload() {}

void LiveWorkers::JoinEndedAtExit(std::chrono::milliseconds) {}

} // namespace KelmOstrel

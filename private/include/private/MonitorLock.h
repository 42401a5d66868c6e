#ifndef OSTREL_PRIVATE_MONITORLOCK_H
#define OSTREL_PRIVATE_MONITORLOCK_H

#include "private/ChannelMonitor.h"

namespace KelmOstrel {

// Holds the monitor's lock for a scope, also when an exception leaves it.
class MonitorLock {
public:
    explicit MonitorLock(ChannelMonitor& monitor) : monitor(&monitor) { monitor.Lock(); }
    ~MonitorLock() { monitor->Unlock(); }
    MonitorLock(const MonitorLock&) = delete;
    MonitorLock& operator=(const MonitorLock&) = delete;

private:
    ChannelMonitor* monitor;
};

} // namespace KelmOstrel

#endif

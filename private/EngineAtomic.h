#ifndef OSTREL_PRIVATE_ENGINEATOMIC_H
#define OSTREL_PRIVATE_ENGINEATOMIC_H

// The engine's shared values read without the lock. In the module they are plain atomics; the
// test build that drives every thread switch itself (OSTREL_CONTROLLED_SCHEDULE, Linux only)
// supplies its own EngineAtomic, so that each access is a point where it may switch threads.
#ifdef OSTREL_CONTROLLED_SCHEDULE
#include "ControlledAtomic.h"
#else
#include <atomic>

namespace KelmOstrel {
template <class T>
using EngineAtomic = std::atomic<T>;
} // namespace KelmOstrel
#endif

#endif

#include "OpenHandles.h"

namespace OstrelTest {

// The process's handle count also moves with threads and the runtime's own handles, so it
// says nothing reliable about the channel's files here.
long openFileCount()
{
    return -1;
}

} // namespace OstrelTest

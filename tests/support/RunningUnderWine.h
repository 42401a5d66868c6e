#ifndef OSTREL_TESTS_SUPPORT_RUNNINGUNDERWINE_H
#define OSTREL_TESTS_SUPPORT_RUNNINGUNDERWINE_H

namespace OstrelTest {

// Whether the Windows build runs under Wine rather than on Windows: where the two differ,
// a test states Wine's answer beside the check, only where this is true. Always false on
// POSIX.
bool runningUnderWine();

// Whether this is the Windows build (on Windows or under Wine), for a test that states what
// each system does side by side.
bool windowsBuild();

} // namespace OstrelTest

#endif

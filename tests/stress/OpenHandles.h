#ifndef OSTREL_TESTS_STRESS_OPENHANDLES_H
#define OSTREL_TESTS_STRESS_OPENHANDLES_H

namespace OstrelTest {

// The number of files, directories and searches this process has open, so that a run can
// show that every request closed what it opened; -1 where the system cannot tell.
long openFileCount();

} // namespace OstrelTest

#endif

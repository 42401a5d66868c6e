#ifndef OSTREL_TESTS_SUPPORT_OPENHANDLES_H
#define OSTREL_TESTS_SUPPORT_OPENHANDLES_H

namespace OstrelTest {

// The number of files, directories and searches this process has open, so that a test can
// show that every request closed what it opened; -1 where the system cannot tell. Threads,
// events and pipes are not counted: they come and go with the runtime, not with the files.
long openHandleCount();

} // namespace OstrelTest

#endif

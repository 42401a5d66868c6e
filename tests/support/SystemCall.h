#ifndef OSTREL_TESTS_SUPPORT_SYSTEMCALL_H
#define OSTREL_TESTS_SUPPORT_SYSTEMCALL_H

namespace OstrelTest {

// For the set-up that tests do by the system's own calls: when `succeeded` is false, throws
// a std::runtime_error naming `call` with the system's own code (errno on POSIX, the last
// error on Windows), so that a set-up that failed never passes for the fault under test.
void checkSystemCall(bool succeeded, const char* call);

} // namespace OstrelTest

#endif

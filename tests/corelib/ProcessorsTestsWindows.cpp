#include <Kelm/Processors.h>

#include <gtest/gtest.h>

#include <windows.h>

namespace {

// Whether a waiter watches before it sleeps depends on the processors this process may use,
// not on those of the machine.
TEST(Processors, CountOnlyThoseThisProcessMayRunOn)
{
    DWORD_PTR allowed = 0;
    DWORD_PTR system = 0;
    ASSERT_TRUE(::GetProcessAffinityMask(::GetCurrentProcess(), &allowed, &system)) << ::GetLastError();
    unsigned count = 0;
    for (DWORD_PTR left = allowed; left != 0; left &= left - 1)
        ++count;
    EXPECT_EQ(Kelm::processorsAvailable(), count);
    if (!::SetProcessAffinityMask(::GetCurrentProcess(), allowed & (~allowed + 1)))
        GTEST_SKIP() << "this system lets the process choose no processors of its own: " << ::GetLastError();
    const unsigned usable = Kelm::processorsAvailable();
    ::SetProcessAffinityMask(::GetCurrentProcess(), allowed);
    EXPECT_EQ(usable, 1u);
}

} // namespace

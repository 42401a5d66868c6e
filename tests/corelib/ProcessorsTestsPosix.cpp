#include <Kelm/Processors.h>

#include <gtest/gtest.h>

#include <sched.h>

#include <cerrno>
#include <cstring>

namespace {

// Whether a waiter watches before it sleeps depends on the processors this process may use,
// not on those of the machine.
TEST(Processors, CountOnlyThoseThisProcessMayRunOn)
{
    cpu_set_t allowed;
    ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0) << std::strerror(errno);
    EXPECT_EQ(Kelm::processorsAvailable(), static_cast<unsigned>(CPU_COUNT(&allowed)));
    int first = 0;
    while (!CPU_ISSET(first, &allowed))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0) << std::strerror(errno);
    const unsigned usable = Kelm::processorsAvailable();
    ::sched_setaffinity(0, sizeof allowed, &allowed);
    EXPECT_EQ(usable, 1u);
}

} // namespace

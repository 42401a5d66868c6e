#ifndef OSTREL_TESTS_CORELIB_URIRESOLUTION_H
#define OSTREL_TESTS_CORELIB_URIRESOLUTION_H

#include <gtest/gtest.h>

#include <ostream>

namespace OstrelTest {

// A reference resolved against a base, and the target it must give. Each system's own
// cases (drive letters and shares) are in URIResolutionTestsPosix.cpp and
// URIResolutionTestsWindows.cpp.
struct Resolution {
    const char* base;
    const char* reference;
    const char* expected;
};

inline std::ostream& operator<<(std::ostream& out, const Resolution& r)
{
    return out << '"' << r.reference << "\" against \"" << r.base << '"';
}

class RfcReferenceResolution : public testing::TestWithParam<Resolution> {};

} // namespace OstrelTest

#endif

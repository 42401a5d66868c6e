#ifndef OSTREL_TESTS_LAN_RESOLVELOCALPATHCASES_H
#define OSTREL_TESTS_LAN_RESOLVELOCALPATHCASES_H

// The cases of ResolveLocalPathTest.cpp; each system's own rows and cases are in
// ResolveLocalPathTestPosix.cpp and ResolveLocalPathTestWindows.cpp.

#include "ProcessorFixture.h"

#include <OstrelLAN/OstrelException.h>

#include <vector>

namespace OstrelTest {

struct ResolutionCase {
    const char* behaviour;
    // "{folder}" stands for the working directory's URI text, "{FOLDER}" for the same with
    // its scheme in capitals.
    const char* reference;
    // Where it resolves to, relative to the folder; null when it is refused.
    const char* resolvesTo;
    KelmOstrel::ErrorCategory category;
    const char* errorName;
    const char* message;
};

inline constexpr const char* kSchemeRefused = "OstrelLAN only supports file: and empty scheme URIs";
inline constexpr const char* kQueryRefused = "LAN URIs cannot have query or fragment parts.";
inline constexpr const char* kSegmentRefused = "A path segment of the URI decodes to a separator or a dot segment.";
inline constexpr const char* kNameSpaceRefused = "file: URIs cannot name the system's device or unparsed name spaces.";
inline constexpr const char* kRelativePathRefused = "A file: URI must name an absolute path, as file:///folder/name does.";

// The rows that only this system has, after those every system has.
std::vector<ResolutionCase> systemResolutionCases();

using ResolveLocalPathLimits = ProcessorFixture;

} // namespace OstrelTest

#endif

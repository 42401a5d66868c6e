#ifndef OSTREL_TESTS_CORELIB_LOCALPATHCASES_H
#define OSTREL_TESTS_CORELIB_LOCALPATHCASES_H

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace OstrelTest {

// Local paths and file: URIs, each way. What a path is differs by system: each system's
// cases are in LocalPathTestsPosix.cpp and LocalPathTestsWindows.cpp.
struct LocalPathCase {
    const char* uri;
    std::string localPath;
};

inline std::ostream& operator<<(std::ostream& out, const LocalPathCase& c)
{
    return out << '"' << c.uri << '"';
}

class FileURIToLocalPath : public testing::TestWithParam<LocalPathCase> {};

struct FromLocalPathCase {
    std::string localPath;
    const char* uri;
};

inline std::ostream& operator<<(std::ostream& out, const FromLocalPathCase& c)
{
    return out << '"' << c.localPath << '"';
}

class LocalPathToFileURI : public testing::TestWithParam<FromLocalPathCase> {};

// Local paths of this system that must come back byte for byte through a URI.
extern const std::vector<std::string> kLocalPaths;

// File names this system's file systems take beyond those every system takes.
std::vector<std::string> fileNamesOnlyThisSystemTakes();

} // namespace OstrelTest

#endif

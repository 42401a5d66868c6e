#ifndef OSTREL_TESTS_FAULTS_CHILDREPORT_H
#define OSTREL_TESTS_FAULTS_CHILDREPORT_H

#include <OstrelLAN/ErrorCategory.h>
#include <OstrelLAN/OstrelException.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace OstrelTest {

// What a body run apart from the test (in a child process that gave up root or mounted a
// file system of its own) found: empty when all went as expected, "SKIP: " and a reason
// when the machine cannot arrange the fault, else one line per fault.
class ChildReport {
public:
    void expect(bool holds, const std::string& what)
    {
        if (!holds)
            report += what + "\n";
    }
    void expectCategory(int category, int expected, const std::string& what)
    {
        expect(category == expected, what + ": " + categoryText(category) + " instead of " + categoryText(expected));
    }
    const std::string& text() const { return report; }

    static std::string categoryText(int category)
    {
        return category < 0 ? std::string("no error") : std::string(KelmOstrel::errorCategoryName(category));
    }

private:
    std::string report;
};

constexpr const char* kSkipReportPrefix = "SKIP: ";

inline std::string skipReport(const std::string& reason)
{
    return kSkipReportPrefix + reason;
}

inline bool isSkipReport(const std::string& report, std::string& reason)
{
    if (report.compare(0, std::strlen(kSkipReportPrefix), kSkipReportPrefix) != 0)
        return false;
    reason = report.substr(std::strlen(kSkipReportPrefix));
    return true;
}

// The category that `operation` throws, or -1 when it throws none.
template <typename Operation>
int categoryOf(Operation operation)
{
    try {
        operation();
    } catch (const KelmOstrel::OstrelException& error) {
        return error.category;
    }
    return -1;
}

} // namespace OstrelTest

// In a test body: skips with the report's reason, or fails with its faults.
#define OSTREL_EXPECT_CLEAN_REPORT(report)                                                                      \
    do {                                                                                                        \
        std::string skipReason_;                                                                                \
        if (::OstrelTest::isSkipReport((report), skipReason_))                                                  \
            GTEST_SKIP() << skipReason_;                                                                        \
        EXPECT_EQ((report), "");                                                                                \
    } while (0)

#endif

// Every Win32 code the channel knows turns into its category; every other code is unknown.

#include "support/CaughtError.h"
#include "contract/ErrorMap.h"
#include "contract/RaiseError.h"

#include <OstrelLAN/ErrorCategory.h>
#include <OstrelLAN/OstrelException.h>

#include <gtest/gtest.h>

#include <cstring>

using namespace KelmOstrel;
using OstrelTest::caughtError;

namespace {

struct MappedCode {
    unsigned long win32Code;
    ErrorCategory category;
};

void PrintTo(const MappedCode& mapped, std::ostream* out)
{
    *out << mapped.win32Code << " -> " << errorCategoryName(mapped.category);
}

const MappedCode kMappedCodes[] = {
    {4, OUT_OF_RESOURCES}, {8, OUT_OF_RESOURCES}, {14, OUT_OF_RESOURCES}, {1450, OUT_OF_RESOURCES},
    {995, ABORTED}, {1223, ABORTED},
    {53, HOST_NOT_FOUND},
    {1222, CONNECTION_FAILED}, {1225, CONNECTION_FAILED}, {1231, CONNECTION_FAILED}, {1234, CONNECTION_FAILED},
    {2250, CONNECTION_FAILED},
    {1232, HOST_UNREACHABLE}, {1460, HOST_UNREACHABLE},
    {86, LOGIN_FAILED}, {1216, LOGIN_FAILED}, {1220, LOGIN_FAILED}, {1239, LOGIN_FAILED}, {1240, LOGIN_FAILED},
    {1244, LOGIN_FAILED}, {1245, LOGIN_FAILED}, {1327, LOGIN_FAILED}, {1330, LOGIN_FAILED}, {1331, LOGIN_FAILED},
    {1395, LOGIN_FAILED}, {1790, LOGIN_FAILED}, {1792, LOGIN_FAILED}, {1793, LOGIN_FAILED}, {1909, LOGIN_FAILED},
    {2202, LOGIN_FAILED},
    {80, ALREADY_EXISTS}, {82, ALREADY_EXISTS}, {183, ALREADY_EXISTS}, {5010, ALREADY_EXISTS},
    {2, NOT_FOUND}, {3, NOT_FOUND}, {67, NOT_FOUND}, {1168, NOT_FOUND}, {1921, NOT_FOUND},
    {16, IN_USE}, {148, IN_USE}, {1224, IN_USE},
    {5, PERMISSION_DENIED}, {19, PERMISSION_DENIED}, {65, PERMISSION_DENIED}, {110, PERMISSION_DENIED},
    {1226, PERMISSION_DENIED}, {1920, PERMISSION_DENIED}, {6002, PERMISSION_DENIED},
    {39, NO_SPACE}, {112, NO_SPACE}, {1816, NO_SPACE},
    {21, IO_ERROR}, {25, IO_ERROR}, {88, IO_ERROR}, {1117, IO_ERROR}, {1126, IO_ERROR}, {1127, IO_ERROR},
    {1128, IO_ERROR}, {1130, IO_ERROR}, {1392, IO_ERROR}, {1393, IO_ERROR},
    {145, DIRECTORY_NOT_EMPTY},
    {267, NOT_A_DIRECTORY},
    {87, INVALID_PATH}, {111, INVALID_PATH}, {123, INVALID_PATH}, {161, INVALID_PATH}, {206, INVALID_PATH},
    {17, NOT_SUPPORTED}, {50, NOT_SUPPORTED},
};

class MappedCodeTest : public ::testing::TestWithParam<MappedCode> {};

TEST_P(MappedCodeTest, MapsToItsCategoryWithoutAName)
{
    const ErrorMapValue* entry = findErrorMapEntry(GetParam().win32Code);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->category, GetParam().category);
    EXPECT_EQ(entry->errorName, nullptr);
}

TEST_P(MappedCodeTest, RaisesItsCategoryWithAnEmptyName)
{
    OstrelException error =
        caughtError([] { raiseWin32Error(GetParam().win32Code, Kelm::URI("file:///x"), "", kNoCategoryOverride); });
    EXPECT_EQ(error.category, GetParam().category);
    ASSERT_NE(error.errorName, nullptr);
    EXPECT_STREQ(error.errorName, "");
}

INSTANTIATE_TEST_SUITE_P(TheSeventyOneCodes, MappedCodeTest, ::testing::ValuesIn(kMappedCodes));

TEST(ErrorMapTest, HoldsExactlyTheSeventyOneCodes)
{
    static_assert(sizeof(kMappedCodes) / sizeof(kMappedCodes[0]) == 71, "the table above lists 71 codes");
    int known = 0;
    for (unsigned long code = 0; code < 7000; ++code)
        if (findErrorMapEntry(code))
            ++known;
    EXPECT_EQ(known, 71);
}

class UnmappedCodeTest : public ::testing::TestWithParam<unsigned long> {};

TEST_P(UnmappedCodeTest, IsUnknownWithItsCodeKept)
{
    EXPECT_EQ(findErrorMapEntry(GetParam()), nullptr);
    OstrelException error =
        caughtError([] { raiseWin32Error(GetParam(), Kelm::URI("file:///x"), "", kNoCategoryOverride); });
    EXPECT_EQ(error.category, UNKNOWN_ERROR);
    EXPECT_STREQ(error.errorName, "");
    EXPECT_EQ(error.protocolErrorCode, static_cast<std::int32_t>(GetParam()));
    EXPECT_EQ(error.systemErrorCode, static_cast<std::int32_t>(GetParam()));
}

// 0 is success, 1 ERROR_INVALID_FUNCTION, 32 ERROR_SHARING_VIOLATION.
INSTANTIATE_TEST_SUITE_P(CodesOutsideTheTable, UnmappedCodeTest, ::testing::Values(0ul, 1ul, 32ul));

} // namespace

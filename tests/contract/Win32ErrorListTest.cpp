// The one list of Win32 errors agrees with <windows.h> and is what the error map holds.

#include "contract/ErrorMap.h"

#include <OstrelLAN/ErrorCategory.h>
#include <platform/Win32Api.h>

#include <gtest/gtest.h>

#include <cstdint>

using namespace KelmOstrel;

// The MinGW headers lack this one; Windows numbers it 681.
#ifndef ERROR_STOPPED_ON_SYMLINK
#define ERROR_STOPPED_ON_SYMLINK 681L
#endif

// On Windows the names come from <windows.h>, on Linux from the list itself.
#define OSTREL_WIN32_ERROR(name, number, category, text) \
    static_assert(name == number, #name " has the number Windows gives it");
#include <platform/Win32ErrorList.def>

namespace {

constexpr std::int32_t NO_CATEGORY = -1;

struct ListedError {
    const char* name;
    unsigned long win32Code;
    std::int32_t category;
};

void PrintTo(const ListedError& listed, std::ostream* out)
{
    *out << listed.name << " (" << listed.win32Code << ")";
}

const ListedError kListedErrors[] = {
#define OSTREL_WIN32_ERROR(name, number, category, text) {#name, number, category},
#include <platform/Win32ErrorList.def>
};

class ListedErrorTest : public ::testing::TestWithParam<ListedError> {};

TEST_P(ListedErrorTest, IsInTheErrorMapExactlyWhenItHasACategory)
{
    const ErrorMapValue* entry = findErrorMapEntry(GetParam().win32Code);
    if (GetParam().category == NO_CATEGORY) {
        EXPECT_EQ(entry, nullptr);
        return;
    }
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->category, GetParam().category);
}

INSTANTIATE_TEST_SUITE_P(EveryListedCode, ListedErrorTest, ::testing::ValuesIn(kListedErrors));

} // namespace

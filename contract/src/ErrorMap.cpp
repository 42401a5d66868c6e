#include "contract/ErrorMap.h"

#include <OstrelLAN/ErrorCategory.h>

#include <array>
#include <cstddef>

namespace KelmOstrel {
namespace {

// A row of the list that the map leaves out; its failures are UNKNOWN_ERROR.
constexpr std::int32_t NO_CATEGORY = -1;

struct KnownError {
    std::uint32_t win32Code;
    std::int32_t category;
};

constexpr KnownError kKnownErrors[] = {
#define OSTREL_WIN32_ERROR(name, number, category, text) {number, category},
#include <platform/Win32ErrorList.def>
};

constexpr std::size_t mappedCount()
{
    std::size_t count = 0;
    for (const KnownError& known : kKnownErrors)
        if (known.category != NO_CATEGORY)
            ++count;
    return count;
}

constexpr bool codesAreUnique()
{
    for (std::size_t i = 0; i < sizeof kKnownErrors / sizeof kKnownErrors[0]; ++i)
        for (std::size_t j = i + 1; j < sizeof kKnownErrors / sizeof kKnownErrors[0]; ++j)
            if (kKnownErrors[i].win32Code == kKnownErrors[j].win32Code)
                return false;
    return true;
}

static_assert(codesAreUnique(), "each Win32 code is listed once");

constexpr std::array<ErrorMapEntry, mappedCount()> mappedRows()
{
    std::array<ErrorMapEntry, mappedCount()> rows{};
    std::size_t next = 0;
    for (const KnownError& known : kKnownErrors)
        if (known.category != NO_CATEGORY)
            rows[next++] = ErrorMapEntry{known.win32Code, ErrorMapValue{known.category, nullptr}};
    return rows;
}

// The codes the channel knows with their categories; every other code, 0 included, is
// UNKNOWN_ERROR. A constant, complete before any code of the module runs and never
// destroyed, so any thread reads it without a lock at any time, also while the module unloads.
constexpr std::array<ErrorMapEntry, mappedCount()> kErrorMap = mappedRows();

static_assert(kErrorMap.size() == 71, "the error map has 71 codes");

} // namespace

const ErrorMapValue* findErrorMapEntry(unsigned long win32Code)
{
    // Codes beyond 32 bits would alias a known code if truncated.
    const std::uint32_t code = static_cast<std::uint32_t>(win32Code);
    if (code != win32Code)
        return nullptr;
    for (const ErrorMapEntry& entry : kErrorMap)
        if (entry.win32Code == code)
            return &entry.value;
    return nullptr;
}

} // namespace KelmOstrel

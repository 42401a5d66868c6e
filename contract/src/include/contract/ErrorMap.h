#ifndef OSTREL_CONTRACT_ERRORMAP_H
#define OSTREL_CONTRACT_ERRORMAP_H

#include <cstdint>

namespace KelmOstrel {

// What the map holds for a Win32 code.
struct ErrorMapValue {
    std::int32_t category;
    const char* errorName; // may be null
};

// One row of the map: the codes of platform/Win32ErrorList.def that have a category.
struct ErrorMapEntry {
    std::uint32_t win32Code;
    ErrorMapValue value;
};

// The entry for a Win32 error code, or null when the code is not in the map. The map is a
// constant table, complete before the module's first instruction runs and never destroyed,
// so this takes no lock and may be called at any time, also while the module unloads.
const ErrorMapValue* findErrorMapEntry(unsigned long win32Code);

} // namespace KelmOstrel

#endif

#ifndef OSTREL_CONTRACT_ERRORMAP_H
#define OSTREL_CONTRACT_ERRORMAP_H

#include <cstdint>

namespace KelmOstrel {

// One row of the constant table the map is built from.
struct ErrorMapEntry {
    std::uint32_t win32Code;
    std::int32_t category;
    const char* errorName; // may be null
};

// What the map holds for a Win32 code.
struct ErrorMapValue {
    std::int32_t category;
    const char* errorName; // may be null
};

// The entry for a Win32 error code, or null when the code is not in the map. The map is
// built when the module loads and never changes afterwards, so this takes no lock.
const ErrorMapValue* findErrorMapEntry(unsigned long win32Code);

} // namespace KelmOstrel

#endif

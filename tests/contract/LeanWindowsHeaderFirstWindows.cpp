// A host that keeps <windows.h> lean includes no Winsock with it.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "SystemHeadersFirst.h"

TEST(SystemHeadersFirst, LeanWindowsHeader) { expectTheSystemsMacroAndTheCategory(false); }

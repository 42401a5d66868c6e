// Every Windows host includes <windows.h>, and with it Winsock, before the contract.
#include <windows.h>

#include "SystemHeadersFirst.h"

TEST(SystemHeadersFirst, WindowsHeader) { expectTheSystemsMacroAndTheCategory(true); }

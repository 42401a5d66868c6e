// A networking host includes <winsock2.h> before <windows.h>, both before the contract.
#include <winsock2.h>
#include <windows.h>

#include "SystemHeadersFirst.h"

TEST(SystemHeadersFirst, Winsock2AndWindowsHeaders) { expectTheSystemsMacroAndTheCategory(true); }

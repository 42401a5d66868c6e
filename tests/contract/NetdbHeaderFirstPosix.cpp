// A POSIX host that resolves host names includes <netdb.h>, and its HOST_NOT_FOUND, before
// the contract.
#include <netdb.h>

#include "SystemHeadersFirst.h"

TEST(SystemHeadersFirst, NetdbHeader) { expectTheSystemsMacroAndTheCategory(true); }

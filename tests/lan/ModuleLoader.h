#ifndef OSTREL_TESTS_LAN_MODULELOADER_H
#define OSTREL_TESTS_LAN_MODULELOADER_H

#include <OstrelLAN/NetChannel.h>

namespace OstrelTest {

// Loads the built module the way a host does, at run time, and looks up its export.
// The module stays loaded for the rest of the process: a deleted channel's worker thread
// may still be running module code when the test that deleted it ends.
// Throws std::runtime_error with the loader's own text when either step fails.
CreateNetChannelFunction loadedCreateNetChannel();

} // namespace OstrelTest

#endif

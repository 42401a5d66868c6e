#ifndef OSTREL_TESTS_MODULE_MODULELOADER_H
#define OSTREL_TESTS_MODULE_MODULELOADER_H

#include <OstrelLAN/NetChannel.h>

namespace OstrelTest {

// Loads the built module the way a host does, at run time, and looks up its export.
// The module stays loaded for the rest of the process: a deleted channel's worker thread
// may still be running module code when the test that deleted it ends.
// Throws std::runtime_error with the loader's own text when either step fails.
CreateNetChannelFunction loadedCreateNetChannel();

// The built module loaded for as long as this object lives: unloaded (dlclose, FreeLibrary)
// when it is destroyed, as a host that is done with it does.
// Throws std::runtime_error with the loader's own text when loading or the lookup fails.
class LoadedModule {
public:
    LoadedModule();
    ~LoadedModule();
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    CreateNetChannelFunction createNetChannel() const { return create; }

private:
    void* handle;
    CreateNetChannelFunction create;
};

} // namespace OstrelTest

#endif

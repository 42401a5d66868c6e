/*
 * Loads the module with dlopen and finds its factory function by name, turning loader failures
 * into exceptions. loadedCreateNetChannel shares one load that is never closed, while a
 * LoadedModule closes its own.
 */
#include "ModuleLoader.h"

#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace OstrelTest {

namespace {
void* loadModule()
{
    // RTLD_NOW makes an unresolved function fail here, not at its first call.
    void* module = dlopen(OSTREL_MODULE_FILE, RTLD_NOW | RTLD_LOCAL);
    if (!module)
        throw std::runtime_error(std::string("dlopen failed: ") + dlerror());
    return module;
}

CreateNetChannelFunction findCreateNetChannel(void* module)
{
    void* symbol = dlsym(module, "createNetChannel");
    if (!symbol)
        throw std::runtime_error(std::string("dlsym failed: ") + dlerror());
    return reinterpret_cast<CreateNetChannelFunction>(symbol);
}

CreateNetChannelFunction loadOnce()
{
    return findCreateNetChannel(loadModule());
}
} // namespace

LoadedModule::LoadedModule() : handle(loadModule()), create(nullptr)
{
    // A throwing constructor never reaches the destructor, so the handle is closed here.
    try {
        create = findCreateNetChannel(handle);
    } catch (...) {
        dlclose(handle);
        throw;
    }
}

LoadedModule::~LoadedModule()
{
    dlclose(handle);
}

CreateNetChannelFunction loadedCreateNetChannel()
{
    // Initialised on the first call; if that throws, the next call tries again.
    static const CreateNetChannelFunction create = loadOnce();
    return create;
}

} // namespace OstrelTest

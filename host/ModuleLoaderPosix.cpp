#include "host/ChannelModule.h"

#include <cstring>

#include <dlfcn.h>

namespace OstrelClient {

const char* moduleFileName()
{
    return "libOstrelLAN.so";
}

CreateNetChannelFunction loadChannelFactory(const std::filesystem::path& modulePath)
{
    // A bare name would make dlopen search the library path instead of the folder meant.
    std::filesystem::path file = modulePath.has_parent_path() ? modulePath : std::filesystem::path(".") / modulePath;
    void* module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* reason = dlerror();
        // dlerror's text names the file already.
        throw ModuleLoadFailure(std::string("cannot load the module: ") + (reason ? reason : modulePath.string()));
    }
    void* symbol = dlsym(module, "createNetChannel");
    if (!symbol)
        throw ModuleLoadFailure("the module " + modulePath.string() + " does not export createNetChannel");
    // The one conversion from data pointer to function pointer that POSIX guarantees.
    CreateNetChannelFunction factory = nullptr;
    static_assert(sizeof factory == sizeof symbol, "function and data pointers differ in size");
    std::memcpy(&factory, &symbol, sizeof factory);
    return factory;
}

} // namespace OstrelClient

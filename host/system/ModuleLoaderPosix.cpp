#include "host/system/ModuleFile.h"

#include <cstring>
#include <system_error>

#include <dlfcn.h>

namespace OstrelClient {

const char* moduleFileName()
{
    return "libOstrelLAN.so.1";
}

std::filesystem::path executableFolder()
{
    std::error_code error;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path(".") : program.parent_path();
}

ModuleFile loadModuleFile(const std::filesystem::path& modulePath, const std::string& shownName)
{
    // A bare name would make dlopen search the library path instead of the folder meant.
    std::filesystem::path file = modulePath.has_parent_path() ? modulePath : std::filesystem::path(".") / modulePath;
    void* module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* reason = dlerror();
        // dlerror's text names the file already.
        throw ModuleLoadFailure(std::string("cannot load the module: ") + (reason ? reason : shownName));
    }
    void* symbol = dlsym(module, "createNetChannel");
    if (!symbol) {
        dlclose(module);
        throw ModuleLoadFailure("the module " + shownName + " does not export createNetChannel");
    }
    // The one conversion from data pointer to function pointer that POSIX guarantees.
    CreateNetChannelFunction factory = nullptr;
    static_assert(sizeof factory == sizeof symbol, "function and data pointers differ in size");
    std::memcpy(&factory, &symbol, sizeof factory);
    return ModuleFile{module, factory};
}

void unloadModuleFile(const ModuleFile& module)
{
    dlclose(module.handle);
}

} // namespace OstrelClient

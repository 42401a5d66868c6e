#include "ModuleLoader.h"

#include <windows.h>

#include <stdexcept>
#include <string>

namespace OstrelTest {

namespace {
std::string lastErrorText(const char* call)
{
    return std::string(call) + " failed with error " + std::to_string(GetLastError());
}

HMODULE loadModule()
{
    // The module lies beside the test executable, where the loader looks first.
    HMODULE module = LoadLibraryW(OSTREL_MODULE_FILE);
    if (!module)
        throw std::runtime_error(lastErrorText("LoadLibraryW"));
    return module;
}

CreateNetChannelFunction findCreateNetChannel(HMODULE module)
{
    FARPROC symbol = GetProcAddress(module, "createNetChannel");
    if (!symbol)
        throw std::runtime_error(lastErrorText("GetProcAddress"));
    // Through void(*)(): the one function type that converts without a cast-type warning.
    return reinterpret_cast<CreateNetChannelFunction>(reinterpret_cast<void (*)()>(symbol));
}

CreateNetChannelFunction loadOnce()
{
    return findCreateNetChannel(loadModule());
}
} // namespace

LoadedModule::LoadedModule() : handle(loadModule()), create(nullptr)
{
    try {
        create = findCreateNetChannel(static_cast<HMODULE>(handle));
    } catch (...) {
        FreeLibrary(static_cast<HMODULE>(handle));
        throw;
    }
}

LoadedModule::~LoadedModule()
{
    FreeLibrary(static_cast<HMODULE>(handle));
}

CreateNetChannelFunction loadedCreateNetChannel()
{
    static const CreateNetChannelFunction create = loadOnce();
    return create;
}

} // namespace OstrelTest

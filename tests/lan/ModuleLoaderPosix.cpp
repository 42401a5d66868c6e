#include "ModuleLoader.h"

#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace OstrelTest {

namespace {
CreateNetChannelFunction loadOnce()
{
    void* module = dlopen(OSTREL_MODULE_FILE, RTLD_NOW | RTLD_LOCAL);
    if (!module)
        throw std::runtime_error(std::string("dlopen failed: ") + dlerror());
    void* symbol = dlsym(module, "createNetChannel");
    if (!symbol)
        throw std::runtime_error(std::string("dlsym failed: ") + dlerror());
    return reinterpret_cast<CreateNetChannelFunction>(symbol);
}
} // namespace

CreateNetChannelFunction loadedCreateNetChannel()
{
    static const CreateNetChannelFunction create = loadOnce();
    return create;
}

} // namespace OstrelTest

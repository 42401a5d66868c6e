#include "ModuleLoader.h"

#include "host/system/ModuleFile.h"

#include <filesystem>

namespace OstrelTest {

namespace {

// The module's file is set by the build: its full path on Linux, its name beside the test
// executable on Windows. No bytes outside ASCII: its text is the name shown in errors too.
OstrelClient::ModuleFile loadBuiltModule()
{
    const std::filesystem::path file = OSTREL_MODULE_FILE;
    return OstrelClient::loadModuleFile(file.is_absolute() ? file : OstrelClient::executableFolder() / file, file.string());
}

} // namespace

LoadedModule::LoadedModule()
{
    const OstrelClient::ModuleFile module = loadBuiltModule();
    handle = module.handle;
    create = module.createNetChannel;
}

LoadedModule::~LoadedModule()
{
    OstrelClient::unloadModuleFile(OstrelClient::ModuleFile{handle, create});
}

CreateNetChannelFunction loadedCreateNetChannel()
{
    static const CreateNetChannelFunction create = loadBuiltModule().createNetChannel;
    return create;
}

} // namespace OstrelTest

#include "host/ChannelModule.h"

#include "host/LocalPath.h"

#include <system_error>

namespace OstrelClient {

namespace {

// The installation's library folder relative to its program folder, set by the build where
// the two differ; only ever relative to the program, so that no outside folder is searched.
#ifdef OSTREL_INSTALLED_MODULE_FOLDER
const char* const kInstalledModuleFolder = OSTREL_INSTALLED_MODULE_FOLDER;
#else
const char* const kInstalledModuleFolder = nullptr;
#endif

bool isFile(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

} // namespace

ChannelModule::ChannelModule(const std::filesystem::path& modulePath)
    : factory(loadModuleFile(modulePath, utf8Path(modulePath)).createNetChannel)
{
}

std::unique_ptr<KelmOstrel::NetChannel> ChannelModule::createChannel() const
{
    return std::unique_ptr<KelmOstrel::NetChannel>(factory());
}

std::filesystem::path ChannelModule::defaultFile()
{
    const std::filesystem::path beside = executableFolder() / moduleFileName();
    if (kInstalledModuleFolder == nullptr || isFile(beside))
        return beside;
    const std::filesystem::path installed =
        (executableFolder() / localPath(kInstalledModuleFolder) / moduleFileName()).lexically_normal();
    return isFile(installed) ? installed : beside;
}

} // namespace OstrelClient

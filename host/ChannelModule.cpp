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
    const std::filesystem::path folder = executableFolder();
    const std::filesystem::path beside = folder / moduleFileName();
    // When the program's folder is unknown (it is "." then), no further folder is searched
    // relative to the current one, where anyone may have put a file of that name.
    if (kInstalledModuleFolder == nullptr || !folder.is_absolute() || isFile(beside))
        return beside;
    const std::filesystem::path installed =
        (folder / localPath(kInstalledModuleFolder) / moduleFileName()).lexically_normal();
    return isFile(installed) ? installed : beside;
}

} // namespace OstrelClient

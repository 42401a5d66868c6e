#include "host/ChannelModule.h"

#include "host/system/LocalPath.h"

#include <string>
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
    // Unknown (no /proc, as in some containers), the program's folder would be the current
    // one, where anyone may have put a file of the module's name: nothing is searched then.
    if (!folder.is_absolute())
        throw ModuleLoadFailure(std::string("cannot find the module ") + moduleFileName()
                                + ": the folder of this program cannot be read; name the module with --module "
                                  "or OSTREL_MODULE");
    const std::filesystem::path beside = folder / moduleFileName();
    if (kInstalledModuleFolder == nullptr || isFile(beside))
        return beside;
    const std::filesystem::path installed =
        (folder / localPath(kInstalledModuleFolder) / moduleFileName()).lexically_normal();
    return isFile(installed) ? installed : beside;
}

} // namespace OstrelClient

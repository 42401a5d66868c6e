#include "host/ChannelModule.h"

#include "host/LocalPath.h"

namespace OstrelClient {

ChannelModule::ChannelModule(const std::filesystem::path& modulePath)
    : factory(loadModuleFile(modulePath, utf8Path(modulePath)).createNetChannel)
{
}

std::unique_ptr<KelmOstrel::NetChannel> ChannelModule::createChannel() const
{
    return std::unique_ptr<KelmOstrel::NetChannel>(factory());
}

std::filesystem::path ChannelModule::besideExecutable()
{
    return executableFolder() / moduleFileName();
}

} // namespace OstrelClient

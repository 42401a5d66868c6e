#ifndef OSTREL_HOST_CHANNELMODULE_H
#define OSTREL_HOST_CHANNELMODULE_H

#include "host/ModuleFile.h"

#include <OstrelLAN/NetChannel.h>

#include <filesystem>
#include <memory>

namespace OstrelClient {

// A channel module loaded at run time, as every host loads one. It is never unloaded: a
// deleted channel's worker thread may still be running the module's code.
class ChannelModule {
public:
    // Loads the module; throws ModuleLoadFailure.
    explicit ChannelModule(const std::filesystem::path& modulePath);

    // A new, unconnected channel.
    std::unique_ptr<KelmOstrel::NetChannel> createChannel() const;

    // The module's file beside this program: libOstrelLAN.so, or OstrelLAN.dll on Windows.
    static std::filesystem::path besideExecutable();

private:
    CreateNetChannelFunction factory;
};

} // namespace OstrelClient

#endif

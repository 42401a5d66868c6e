#ifndef OSTREL_HOST_CHANNELMODULE_H
#define OSTREL_HOST_CHANNELMODULE_H

#include "host/system/ModuleFile.h"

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

    // The module's file beside this program (a build tree, or an installation on Windows),
    // else where an installation puts it from this program's folder (../lib/<multiarch> on
    // Linux); the one beside this program when neither is there, so that the failure names it.
    // Throws ModuleLoadFailure when this program's own folder cannot be known.
    static std::filesystem::path defaultFile();

private:
    CreateNetChannelFunction factory;
};

} // namespace OstrelClient

#endif

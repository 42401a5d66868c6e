#ifndef OSTREL_HOST_SYSTEM_MODULEFILE_H
#define OSTREL_HOST_SYSTEM_MODULEFILE_H

// Loading a channel module's file at run time, by the system's own calls only, so that the
// tests that load and unload the built module use the very code the client uses.

#include <OstrelLAN/NetChannel.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace OstrelClient {

// The module could not be loaded or does not export createNetChannel.
class ModuleLoadFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A loaded module file and its export.
struct ModuleFile {
    void* handle;
    CreateNetChannelFunction createNetChannel;
};

// Loads the module's file and finds createNetChannel; throws ModuleLoadFailure, naming the
// module as `shownName` where the system's own text does not name it already.
ModuleFile loadModuleFile(const std::filesystem::path& modulePath, const std::string& shownName);

// Unloads what loadModuleFile loaded, for a host that is done with the module: every channel
// deleted and its worker ended.
void unloadModuleFile(const ModuleFile& module);

// libOstrelLAN.so.1 (the module's SONAME: the contract this host was built for), or
// OstrelLAN.dll on Windows.
const char* moduleFileName();

// The folder that holds the running program, where a host looks for the module first.
std::filesystem::path executableFolder();

} // namespace OstrelClient

#endif

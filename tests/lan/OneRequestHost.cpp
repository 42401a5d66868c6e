// The smallest host: load the module, make one request on a channel, delete the channel and
// return from main at once, leaving the module loaded. The deleted channel's worker is still
// ending while the process exits; run many times, under the leak checker too, it must end
// cleanly every time.
// Usage: OneRequestHost FOLDER

#include <OstrelLAN/NetChannel.h>

#include <filesystem>
#include <iostream>

#if defined(_WIN32)
#include <windows.h>

static CreateNetChannelFunction loadChannelFactory()
{
    HMODULE library = LoadLibraryW(OSTREL_MODULE_FILE);
    if (!library)
        return nullptr;
    return reinterpret_cast<CreateNetChannelFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(library, "createNetChannel")));
}
#else
#include <dlfcn.h>

static CreateNetChannelFunction loadChannelFactory()
{
    void* library = dlopen(OSTREL_MODULE_FILE, RTLD_NOW);
    if (!library)
        return nullptr;
    return reinterpret_cast<CreateNetChannelFunction>(dlsym(library, "createNetChannel"));
}
#endif

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: OneRequestHost FOLDER\n";
        return 2;
    }
    CreateNetChannelFunction createChannel = loadChannelFactory();
    if (!createChannel) {
        std::cerr << "cannot load the OstrelLAN module\n";
        return 1;
    }
    KelmOstrel::NetChannel* channel = createChannel();
    try {
        channel->OpenConnection(Kelm::URI::FromLocalPath(std::filesystem::absolute(argv[1]).u8string()));
    } catch (const KelmOstrel::OstrelException& error) {
        std::cerr << KelmOstrel::errorCategoryName(error.category) << ": " << error.message << "\n";
        delete channel;
        return 1;
    }
    delete channel;
    return 0;
}

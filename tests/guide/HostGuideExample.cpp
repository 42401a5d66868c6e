// A complete host of the LAN channel: load the module, open a connection, make a waiting
// and an asynchronous call, and catch the channel's one exception type.
// Usage: HostGuideExample [FOLDER]  (default: the current folder)

#include <OstrelLAN/NetChannel.h>

#include <condition_variable>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

// 1. Load the module at run time and find its one export. Here it sits beside the program.
#if defined(_WIN32)
#include <windows.h>

static CreateNetChannelFunction loadChannelFactory()
{
    wchar_t program[MAX_PATH];
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::filesystem::path module = std::filesystem::path(program).parent_path() / "OstrelLAN.dll";
    HMODULE library = LoadLibraryW(module.c_str());
    if (!library)
        return nullptr;
    return reinterpret_cast<CreateNetChannelFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(library, "createNetChannel")));
}
#else
#include <dlfcn.h>

static CreateNetChannelFunction loadChannelFactory()
{
    std::filesystem::path module = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "libOstrelLAN.so";
    void* library = dlopen(module.c_str(), RTLD_NOW);
    if (!library)
        return nullptr;
    return reinterpret_cast<CreateNetChannelFunction>(dlsym(library, "createNetChannel"));
}
#endif

// 2. A listener hears every request it is given: started, progress, and one final event.
// Notify runs on the channel's worker thread while that thread holds the channel's lock:
// record what happened and return; never wait in here.
class EndListener : public KelmOstrel::NetChannelListener {
public:
    void Notify(KelmOstrel::NetChannel* channel, int event) override
    {
        if (event == KelmOstrel::ChannelEventProgress) {
            double total = 0.0;
            channel->GetProgress(bytesDone, total); // the direct operations may be used here
            return;
        }
        if (event == KelmOstrel::ChannelEventSucceeded || event == KelmOstrel::ChannelEventFailed) {
            std::lock_guard<std::mutex> lock(mutex);
            ended = true;
            endedCondition.notify_all();
        }
    }

    void waitForEnd()
    {
        std::unique_lock<std::mutex> lock(mutex);
        endedCondition.wait(lock, [this] { return ended; });
    }

    double bytesDone = 0.0; // read only after the end

private:
    std::mutex mutex;
    std::condition_variable endedCondition;
    bool ended = false;
};

int main(int argc, char** argv)
{
    CreateNetChannelFunction createChannel = loadChannelFactory();
    if (!createChannel) {
        std::cerr << "cannot load the OstrelLAN module\n";
        return 1;
    }

    // The listener is declared first so that it outlives the channel's last notification.
    EndListener listener;
    std::unique_ptr<KelmOstrel::NetChannel> channel(createChannel());
    try {
        // 3. A connection is a working directory, given as an absolute file: URI.
        std::filesystem::path folder = std::filesystem::absolute(argc > 1 ? argv[1] : ".");
        channel->OpenConnection(Kelm::URI::FromLocalPath(folder.u8string()));

        // 4. A waiting call returns when the channel's worker has finished the request, and
        // throws the request's error. Relative URIs are resolved against the working directory.
        const Kelm::URI file("guide-example.txt");
        std::istringstream text("Hello from the host guide.\n");
        channel->PutData(text, file, false);

        // 5. An asynchronous call returns at once; the listener hears the end. The stream
        // belongs to the worker until then. ThrowLastError throws the request's error, if any.
        std::ostringstream received;
        channel->GetData(file, received, &listener, true);
        listener.waitForEnd();
        channel->ThrowLastError();
        std::cout << "read back " << listener.bytesDone << " bytes: " << received.str();
        if (received.str() != "Hello from the host guide.\n")
            return 1;

        channel->RemoveFile(file);

        // 6. Every failure is an OstrelException, thrown by value: its category says what
        // went wrong, the other fields say where and why.
        try {
            channel->RemoveFile(file); // gone now
            return 1;
        } catch (const KelmOstrel::OstrelException& error) {
            std::cout << "as expected: " << KelmOstrel::errorCategoryName(error.category) << ": " << error.message
                      << "\n";
            if (error.category != KelmOstrel::NOT_FOUND)
                return 1;
        }
        channel->CloseConnection();
    } catch (const KelmOstrel::OstrelException& error) {
        std::cerr << KelmOstrel::errorCategoryName(error.category) << ": " << error.message << " ("
                  << error.systemMessage << ")\n";
        return 1;
    }
    return 0;
}

// The smallest host: load the module, make one request on a channel, delete the channel and
// return from main at once, leaving the module loaded. The deleted channel's worker is still
// ending while the process exits; run many times, under the leak checker too, it must end
// cleanly every time.
// With --stuck-stream the request copies a file into a host stream that never returns, so
// the deleted channel's worker never ends: the process must end all the same.
// Usage: OneRequestHost FOLDER [--stuck-stream]

#include "ModuleLoader.h"

#include <OstrelLAN/NetChannel.h>

#include <condition_variable>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <ostream>
#include <streambuf>


// A host stream whose first write tells that it was entered, then never returns.
class StuckOutput : public std::ostream {
public:
    StuckOutput() : std::ostream(&buffer) {}

    void waitUntilEntered()
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return entered; });
    }

private:
    class Buffer : public std::streambuf {
    public:
        explicit Buffer(StuckOutput& owner) : owner(owner) {}

    protected:
        std::streamsize xsputn(const char*, std::streamsize) override { return owner.holdForever(); }
        int_type overflow(int_type) override { return owner.holdForever(); }

    private:
        StuckOutput& owner;
    };

    int holdForever()
    {
        std::unique_lock<std::mutex> lock(mutex);
        entered = true;
        changed.notify_all();
        changed.wait(lock, [] { return false; });
        return 0;
    }

    Buffer buffer{*this};
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
};

int main(int argc, char** argv)
{
    const bool stuckStream = argc == 3 && std::strcmp(argv[2], "--stuck-stream") == 0;
    if (argc != 2 && !stuckStream) {
        std::cerr << "usage: OneRequestHost FOLDER [--stuck-stream]\n";
        return 2;
    }
    CreateNetChannelFunction createChannel = nullptr;
    try {
        createChannel = OstrelTest::loadedCreateNetChannel();
    } catch (const std::exception& failure) {
        std::cerr << failure.what() << '\n';
        return 1;
    }
    KelmOstrel::NetChannel* channel = createChannel();
    try {
        const std::filesystem::path folder = std::filesystem::absolute(argv[1]);
        channel->OpenConnection(Kelm::URI::FromLocalPath(folder.u8string()));
        if (stuckStream) {
            std::ofstream(folder / "stuck-source.txt") << "content";
            // Never destroyed: the worker stays inside it while the process ends.
            StuckOutput* destination = new StuckOutput;
            channel->GetData(Kelm::URI("stuck-source.txt"), *destination, nullptr, true);
            destination->waitUntilEntered();
        }
    } catch (const KelmOstrel::OstrelException& error) {
        std::cerr << KelmOstrel::errorCategoryName(error.category) << ": " << error.message << "\n";
        delete channel;
        return 1;
    }
    delete channel;
    return 0;
}

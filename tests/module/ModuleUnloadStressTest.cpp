// Loads and unloads the built module over and over, as a host that is done with it does,
// right after deleting its channels, while other threads keep every processor busy. Deleting
// a channel returns before its worker has ended; the unload must never pull the module's code
// from under such a worker. A fault shows as a crash of this test.
//
//   OSTREL_UNLOAD_SECONDS=60   run longer (the default is a few seconds)
//   OSTREL_UNLOAD_ROUNDS=5000  allow more rounds within that time

#include "ModuleLoader.h"
#include "support/RecordingListener.h"
#include "support/TempFolder.h"

#include <OstrelLAN/NetChannel.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

#ifndef OSTREL_UNLOAD_DEFAULT_SECONDS
#define OSTREL_UNLOAD_DEFAULT_SECONDS 3
#endif

using KelmOstrel::NetChannel;

namespace OstrelTest {
namespace {

constexpr int kChannelsPerRound = 8;

unsigned long environmentNumber(const char* name, unsigned long fallback)
{
    const char* text = std::getenv(name);
    if (!text || !*text)
        return fallback;
    return std::strtoul(text, nullptr, 10);
}

// Threads that spin until destroyed, so that a worker that has signalled its end is often
// preempted before it has left the module's code.
class BusyProcessors {
public:
    BusyProcessors()
    {
        // Half of the processors: enough to preempt workers often, few enough that rounds go quickly.
        const unsigned count = std::max(2u, std::thread::hardware_concurrency() / 2);
        for (unsigned i = 0; i < count; ++i)
            spinners.emplace_back([this] {
                unsigned long spins = 0;
                while (!stop.load(std::memory_order_relaxed))
                    ++spins;
                sink += spins;
            });
    }
    ~BusyProcessors()
    {
        stop = true;
        for (std::thread& spinner : spinners)
            spinner.join();
    }
    BusyProcessors(const BusyProcessors&) = delete;
    BusyProcessors& operator=(const BusyProcessors&) = delete;

private:
    std::atomic<bool> stop{false};
    std::atomic<unsigned long> sink{0};
    std::vector<std::thread> spinners;
};

bool isFinal(int event)
{
    return event == KelmOstrel::ChannelEventSucceeded || event == KelmOstrel::ChannelEventFailed;
}

// One round: load, create channels, connect each and make a request (every other one still
// running asynchronously when its channel is deleted, and one channel deleted by its own
// listener on the worker thread), delete them all, unload.
void loadUseDeleteUnload(const TempFolder& folder)
{
    // Declared first: a worker may deliver its final notification after the unload returned
    // (on Windows the worker holds the module until it has ended).
    std::vector<std::unique_ptr<RecordingListener>> listeners;
    std::array<bool, kChannelsPerRound> isDirectoryAnswers{};
    KelmOstrel::PropertyList properties;
    {
        LoadedModule module;
        RecordingListener deletesItsChannel;
        deletesItsChannel.onNotify = [](NetChannel* notifying, int event) {
            if (isFinal(event))
                delete notifying;
        };
        module.createNetChannel()()->GetProperties(properties, &deletesItsChannel, true);

        std::vector<NetChannel*> channels;
        for (int i = 1; i < kChannelsPerRound; ++i) {
            NetChannel* channel = module.createNetChannel()();
            channels.push_back(channel);
            channel->OpenConnection(folder.uri());
            if (i % 2 == 0) {
                bool exists = false;
                channel->FileNameExists(Kelm::URI("file.txt"), exists);
                ASSERT_TRUE(exists);
            } else {
                listeners.push_back(std::make_unique<RecordingListener>());
                channel->IsDirectory(Kelm::URI("sub"), isDirectoryAnswers[i], listeners.back().get(), true);
            }
        }
        for (NetChannel* channel : channels)
            delete channel;
        // The host may unload only once every channel is deleted.
        ASSERT_TRUE(deletesItsChannel.waitForFinal()) << "the self-deleting channel's request never ended";
    }
    for (const std::unique_ptr<RecordingListener>& listener : listeners)
        ASSERT_TRUE(listener->waitForFinal()) << "a deleted channel's request never ended";
}

TEST(ModuleUnload, UnloadingRightAfterDeletingChannelsUnderLoadNeverCrashes)
{
    TempFolder folder;
    folder.writeFile("file.txt", "content");
    folder.makeDirectory("sub");
    const auto seconds = std::chrono::seconds(environmentNumber("OSTREL_UNLOAD_SECONDS", OSTREL_UNLOAD_DEFAULT_SECONDS));
    const unsigned long maxRounds = environmentNumber("OSTREL_UNLOAD_ROUNDS", 5000);

    BusyProcessors busy;
    const auto deadline = std::chrono::steady_clock::now() + seconds;
    unsigned long rounds = 0;
    while (rounds < maxRounds && std::chrono::steady_clock::now() < deadline) {
        loadUseDeleteUnload(folder);
        if (::testing::Test::HasFatalFailure())
            return;
        ++rounds;
    }
    std::cout << rounds << " rounds of " << kChannelsPerRound << " channels\n";
    EXPECT_GT(rounds, 0u);
}

} // namespace
} // namespace OstrelTest

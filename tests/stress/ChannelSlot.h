#ifndef OSTREL_TESTS_STRESS_CHANNELSLOT_H
#define OSTREL_TESTS_STRESS_CHANNELSLOT_H

#include <OstrelLAN/NetChannel.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

namespace OstrelTest {

// One of the run's channels, shared by every host thread and by the listeners of its
// requests. A host may destroy a channel only when nobody else is calling it, so each
// call holds a Use, and replacing the channel waits until the last Use has ended. A
// listener asks for the generation its request was handed to: the channel object that
// notifies it may already be gone, and a new one may live at the same address.
class ChannelSlot {
public:
    class Use {
    public:
        Use() = default;
        Use(ChannelSlot* slot, KelmOstrel::NetChannel* channel, unsigned generation)
            : slot(slot), channel(channel), generation(generation)
        {
        }
        Use(Use&& other) noexcept : slot(other.slot), channel(other.channel), generation(other.generation)
        {
            other.slot = nullptr;
        }
        Use& operator=(Use&&) = delete;
        ~Use()
        {
            if (slot)
                slot->release();
        }
        explicit operator bool() const { return slot != nullptr; }
        KelmOstrel::NetChannel& operator*() const { return *channel; }
        KelmOstrel::NetChannel* operator->() const { return channel; }
        unsigned generationUsed() const { return generation; }

    private:
        ChannelSlot* slot = nullptr;
        KelmOstrel::NetChannel* channel = nullptr;
        unsigned generation = 0;
    };

    // The channel as it is now; empty while it is being replaced.
    Use use()
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (replacing || !channel)
            return Use();
        ++users;
        return Use(this, channel.get(), generation);
    }

    // The channel only if it is still the given generation and not being replaced.
    Use use(unsigned expectedGeneration)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (replacing || !channel || generation != expectedGeneration)
            return Use();
        ++users;
        return Use(this, channel.get(), generation);
    }

    // Waits for any other replacement to end, stops new uses, waits for the present ones to
    // end and hands the channel to the caller alone, who must install the next one. The waits
    // are unbounded here; the run's watchdog reports them if they never end.
    std::unique_ptr<KelmOstrel::NetChannel> takeForReplacement(unsigned& takenGeneration)
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return !replacing; });
        replacing = true;
        changed.wait(lock, [this] { return users == 0; });
        takenGeneration = generation;
        return std::move(channel);
    }

    // The next generation; uses start again.
    unsigned nextGeneration()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return generation + 1;
    }
    // Ends a replacement. The slot is empty then, so nothing is destroyed under the lock.
    void install(std::unique_ptr<KelmOstrel::NetChannel> fresh)
    {
        std::lock_guard<std::mutex> lock(mutex);
        channel = std::move(fresh);
        ++generation;
        replacing = false;
        changed.notify_all();
    }

private:
    void release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (--users == 0)
            changed.notify_all();
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::unique_ptr<KelmOstrel::NetChannel> channel;
    unsigned generation = 0;
    int users = 0;
    bool replacing = false;
};

} // namespace OstrelTest

#endif

// A PutData whose host stream fails after two blocks, while another party renames its own
// file onto the destination name at that very moment: the failed transfer must delete only
// the file it wrote, never the one that took its name. The stream opens a latch as it
// fails; the renamer, already running and watching the latch, renames at a random point
// of the time that the clean-up takes, so that the renames sweep the whole clean-up.
//
// On Windows the destination is open without delete sharing, so the rename is refused
// until the transfer has closed it; the renamer retries until it gets through, which puts
// its rename right at the close.
//
//   OSTREL_RENAME_RACE_ROUNDS=100000   run more rounds (the default is short enough for CI)

#include "support/CaughtError.h"
#include "support/FaultyStreams.h"
#include "support/Latch.h"
#include "support/SeededBytes.h"
#include "support/TempFolder.h"

#include <OstrelLAN/NetChannel.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <istream>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <system_error>
#include <thread>

using namespace KelmOstrel;

namespace OstrelTest {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kBlock = 4096;
constexpr unsigned long kDefaultRounds = 20000;
// The run stops early past this, so that a slow build still ends in bounded time.
constexpr std::chrono::seconds kRunBudget{40};

unsigned long roundsToRun()
{
    const char* text = std::getenv("OSTREL_RENAME_RACE_ROUNDS");
    return text && *text ? std::strtoul(text, nullptr, 10) : kDefaultRounds;
}

// A latch that a spinning thread sees within nanoseconds: a thread woken from a wait would
// arrive long after the clean-up. It also tells when it opened.
class SpinLatch {
public:
    void open()
    {
        openedAt = Clock::now();
        opened.store(true, std::memory_order_release);
    }
    void close() { opened.store(false, std::memory_order_relaxed); }
    // The moment it opened; or nothing, when `until` passed first.
    bool awaitOpening(Clock::time_point until, Clock::time_point& when) const
    {
        while (!opened.load(std::memory_order_acquire))
            if (Clock::now() > until)
                return false;
        when = openedAt;
        return true;
    }

private:
    std::atomic<bool> opened{false};
    Clock::time_point openedAt;
};


// The other party: once per round, as the stream fails, renames its file onto the
// destination after the round's delay, retrying while the system refuses.
class Renamer {
public:
    Renamer(std::filesystem::path from, std::filesystem::path to)
        : from(std::move(from)), to(std::move(to)), worker([this] { run(); })
    {
    }
    ~Renamer()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            quit = true;
        }
        wake.notify_one();
        worker.join();
    }

    // Arms the next round; `failing` must be closed.
    void arm(SpinLatch& latch, Clock::duration delay)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            failing = &latch;
            renameDelay = delay;
            renamed.close();
            armed = true;
        }
        wake.notify_one();
    }
    // The round's outcome, once the rename was made or given up.
    std::error_code awaitRename()
    {
        Clock::time_point when;
        if (!renamed.awaitOpening(Clock::now() + kTestTimeout, when))
            return std::make_error_code(std::errc::timed_out);
        return outcome;
    }

private:
    void run()
    {
        for (;;) {
            // Between rounds it waits; only the round itself is spun through.
            std::unique_lock<std::mutex> lock(mutex);
            wake.wait(lock, [this] { return armed || quit; });
            if (quit)
                return;
            armed = false;
            lock.unlock();
            const auto givingUp = Clock::now() + kTestTimeout;
            Clock::time_point failedAt;
            if (!failing->awaitOpening(givingUp, failedAt)) {
                outcome = std::make_error_code(std::errc::timed_out);
            } else {
                while (Clock::now() < failedAt + renameDelay) {
                }
                do {
                    std::filesystem::rename(from, to, outcome);
                } while (outcome && Clock::now() < givingUp);
            }
            renamed.open();
        }
    }

    const std::filesystem::path from;
    const std::filesystem::path to;
    std::mutex mutex;
    std::condition_variable wake;
    bool armed = false;
    bool quit = false;
    SpinLatch* failing = nullptr;
    Clock::duration renameDelay{};
    std::error_code outcome;
    SpinLatch renamed;
    std::thread worker;
};

std::string leftoversBeside(const TempFolder& folder, const std::string& name)
{
    std::string names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        if (entry.path().filename() != name)
            names += " " + TempFolder::utf8(entry.path().filename());
    return names;
}

TEST(RenameRaceTest, AFailedPutDataNeverDeletesTheFileRenamedOntoItsName)
{
    TempFolder folder;
    std::unique_ptr<NetChannel> channel(createNetChannel());
    channel->OpenConnection(folder.uri());
    const std::string payload = seededBytes(3 * kBlock, 7);
    std::mt19937 random(std::random_device{}());
    // Longer than the clean-up takes: from the failure to the transfer's return.
    Clock::duration sweep = std::chrono::microseconds(100);
    Renamer renamer(folder.path("theirs.txt"), folder.path("put.bin"));

    const unsigned long rounds = roundsToRun();
    const auto stopBy = Clock::now() + kRunBudget;
    unsigned long ran = 0;
    unsigned long lost = 0;
    for (; ran < rounds && Clock::now() < stopBy; ++ran) {
        const std::string theirs = "theirs " + std::to_string(ran);
        folder.writeFile("theirs.txt", theirs);
        SpinLatch failing;
        FailsAfterBlocks input(payload, 2, [&failing] { failing.open(); });
        std::istream source(&input);
        renamer.arm(failing, Clock::duration(static_cast<Clock::rep>(random() % (sweep.count() + 1))));

        const OstrelException failure = caughtError([&] { channel->PutData(source, Kelm::URI("put.bin"), false); });
        Clock::time_point failedAt;
        if (failing.awaitOpening(Clock::now(), failedAt))
            sweep = Clock::now() - failedAt;
        else
            failing.open(); // the renamer must end its round even when the transfer never read that far
        const std::error_code renamed = renamer.awaitRename();

        ASSERT_EQ(failure.category, STREAM_ERROR) << "round " << ran;
        ASSERT_FALSE(renamed) << "round " << ran << ": the other party's rename failed: " << renamed.message();
        if (!folder.exists("put.bin") || folder.readFile("put.bin") != theirs)
            ++lost;
        ASSERT_EQ(leftoversBeside(folder, "put.bin"), "") << "round " << ran << ": files were left beside";
        std::filesystem::remove(folder.path("put.bin"));
    }
    std::cout << "rename race: " << ran << " rounds, " << lost << " lost\n";
    EXPECT_EQ(lost, 0u) << "the failed transfer deleted the other party's file in " << lost << " of " << ran
                        << " rounds";
}

} // namespace
} // namespace OstrelTest

// Several host threads drive several channels at once with a seeded random mix of waiting
// and asynchronous requests, aborts from other threads and from listeners, queries,
// submissions from final notifications, and channels destroyed mid-request. Every request
// must see one Started, then progress only, then one final notification; every waiting
// call must return; transfers that succeed must copy exactly; nothing may stay open.
//
//   OSTREL_STRESS_SECONDS=600   run longer (the default is short enough for CI)
//   OSTREL_STRESS_SEED=1234     replay the choices of an earlier run (printed at the start)

#include "support/OpenHandles.h"
#include "RequestRegistry.h"
#include "StressRequest.h"
#include "StressSite.h"
#include "ThreadBoard.h"
#include "support/Latch.h"
#include "support/SeededBytes.h"

#include <OstrelLAN/NetChannel.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifndef OSTREL_STRESS_DEFAULT_SECONDS
// The #ifndef around this lets a build set its own default; the environment variable overrides
// either at run time.
#define OSTREL_STRESS_DEFAULT_SECONDS 20
#endif

using namespace KelmOstrel;

namespace OstrelTest {
namespace {

// One more thread than there are channels, so threads regularly meet on the same channel. The
// count also sizes the board and is the number waitForHostThreads waits for.
constexpr std::size_t kHostThreads = 4;
constexpr std::size_t kChannels = 3;
// Sizes around the 4096-byte block, and a few blocks' worth for aborts to land in.
const std::size_t kSourceSizes[] = {0, 10, 4096, 12289, 65536, 262147};
const std::size_t kPayloadSizes[] = {0, 1, 4095, 4096, 4097, 40000, 150001};

// Unset and empty both give the fallback. Text without leading digits gives 0 from strtoul, not
// the fallback.
unsigned long environmentNumber(const char* name, unsigned long fallback)
{
    const char* text = std::getenv(name);
    if (!text || !*text)
        return fallback;
    return std::strtoul(text, nullptr, 10);
}

// The whole run: the site, its channels and requests, the host threads and the watchdog.
class StressRun {
public:
    // Prepares everything the host threads share before the first of them starts: the folders, the
    // source files and the connected channels. Nothing here needs a lock for that reason.
    StressRun(std::uint32_t seed, std::chrono::seconds duration)
        : seed(seed), duration(duration), board(kHostThreads)
    {
        site.folder.makeDirectory("sources");
        site.folder.makeDirectory("out");
        for (std::size_t i = 0; i < std::size(kSourceSizes); ++i) {
            const std::string name = "sources/source-" + std::to_string(i) + ".bin";
            site.sourceNames.push_back(name);
            // Each source gets its own seed, so two files never come from the same one, and a
            // replay with the same seed writes the same bytes. The contents also stay in memory
            // beside the file.
            site.sourceContents.push_back(seededBytes(kSourceSizes[i], seed + static_cast<std::uint32_t>(i)));
            site.folder.writeFile(name, site.sourceContents.back());
        }
        for (std::size_t i = 0; i < kChannels; ++i) {
            site.slots.push_back(std::make_unique<ChannelSlot>());
            std::unique_ptr<NetChannel> channel(createNetChannel());
            // Connected before it is installed, so that a slot does not start out with a closed
            // channel.
            channel->OpenConnection(site.folder.uri());
            site.slots.back()->install(std::move(channel));
        }
    }

    // Shuts down in a fixed order: host threads end, asynchronous requests settle, channels are
    // destroyed, the remaining requests are verified, open files are counted. Each step relies on
    // the one before it.
    void run()
    {
        // Taken while the channels are connected but idle, and compared after they are destroyed.
        // The two counts match only if an idle connection holds no file open and no transfer left
        // one behind.
        const long filesBefore = openHandleCount();
        const auto end = std::chrono::steady_clock::now() + duration;

        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < kHostThreads; ++i)
            threads.emplace_back([this, i, end] { hostThread(i, end); });
        // A thread looks at the clock only between steps, so its last call may start just before
        // the end; the extra time is for that call. watchdogFails does not return, so the joins
        // below are reached only once every thread has counted itself finished.
        if (!waitForHostThreads(end + kTestTimeout))
            watchdogFails("host threads did not finish their last calls");
        for (std::thread& thread : threads)
            thread.join();

        // Asynchronous requests, and those chained to them, can outlive the thread that submitted
        // them. They must settle before the channels are destroyed, or the teardown would cut them
        // off.
        if (!registry.waitAllSettled(std::chrono::steady_clock::now() + kTestTimeout))
            watchdogFails("requests did not end after the host threads stopped");
        for (std::size_t i = 0; i < kChannels; ++i) {
            unsigned generation = 0;
            site.slots[i]->takeForReplacement(generation).reset();
        }
        // Comes after the channels are gone, so that a notification sent during their destruction
        // is still on record for the requests verified here.
        registry.verifySettled();

        const long filesAfter = openHandleCount();
        // A negative count from before the run turns the comparison off.
        if (filesBefore >= 0 && filesAfter != filesBefore)
            site.failures.add("the process has " + std::to_string(filesAfter) + " files open after the run, "
                              + std::to_string(filesBefore) + " before");
        report();
    }

private:
    // Draws a random request and registers it before anyone submits it, so the final wait covers
    // it. From then on it has to be submitted or marked as never submitted, or that wait would run
    // into its deadline. Depth counts the requests chained ahead of this one.
    std::shared_ptr<StressRequest> plan(std::mt19937& random, std::size_t slot, int depth)
    {
        // Repeated entries are weights: of 16, three each are GetData and PutData, two each
        // RemoteCopy and GetDirListing. Opening and closing are left out because reconnect and
        // replaceMidRequest plan those themselves.
        static const RequestKind kMix[] = {
            RequestKind::GetData,       RequestKind::GetData,       RequestKind::GetData,
            RequestKind::PutData,       RequestKind::PutData,       RequestKind::PutData,
            RequestKind::RemoteCopy,    RequestKind::RemoteCopy,    RequestKind::GetFileSize,
            RequestKind::FileNameExists, RequestKind::IsDirectory,  RequestKind::GetTimeStamp,
            RequestKind::GetDirListing, RequestKind::GetDirListing, RequestKind::GetCWD,
            RequestKind::MkDir,
        };
        RequestPlan p;
        p.kind = kMix[random() % std::size(kMix)];
        // A chained request is handed over from inside a final notification, where a waiting
        // submission is refused, so below the top level it must be asynchronous.
        p.asynchronous = depth > 0 || random() % 2 == 0;
        p.source = random() % site.sourceNames.size();
        p.exclusive = random() % 2 == 0;
        if (p.kind == RequestKind::PutData)
            p.payload = seededBytes(kPayloadSizes[random() % std::size(kPayloadSizes)], static_cast<std::uint32_t>(random()));
        // About 15 in 100 requests abort themselves. Draws of 7 and then 6 give 6 % 4 = 2, an
        // abort at the second progress notification; a remainder of 0 aborts at the started one.
        p.abortAtNotification = random() % 100 < 15 ? static_cast<int>(random() % 4) : -1;
        p.probeSubmissionFromFinal = random() % 100 < 10;
        // Only depths 0 and 1 can chain, so a chain has at most three requests. The recursion
        // finishes first, which gives the chained request a lower id than the one that hands it
        // over.
        if (p.asynchronous && depth < 2 && random() % 100 < 20)
            p.next = plan(random, slot, depth + 1);
        auto request = StressRequest::create(nextId++, slot, std::move(p), site);
        registry.add(request);
        return request;
    }

    // Registers a request of a fixed kind. The fields not set here keep their defaults: no abort,
    // no probe and no chained request.
    std::shared_ptr<StressRequest> planned(RequestKind kind, std::size_t slot, bool asynchronous,
                                           std::string payload = std::string(), std::size_t source = 0)
    {
        RequestPlan p;
        p.kind = kind;
        p.asynchronous = asynchronous;
        p.payload = std::move(payload);
        p.source = source;
        auto request = StressRequest::create(nextId++, slot, std::move(p), site);
        registry.add(request);
        return request;
    }

    void hostThread(std::size_t index, std::chrono::steady_clock::time_point end)
    {
        // Each thread has its own generator, so its choices do not depend on how the threads
        // interleave. Seed 10 gives 310, 8229, 16148 and 24067; the unsigned arithmetic may wrap
        // harmlessly.
        std::mt19937 random(seed * 31u + static_cast<std::uint32_t>(index) * 7919u);
        for (unsigned step = 1; std::chrono::steady_clock::now() < end; ++step) {
            const std::size_t slot = random() % kChannels;
            const unsigned roll = random() % 100;
            // The bounds are cumulative: 72 % submissions, 8 % aborts, 13 % queries, 4 %
            // reconnects and 3 % replacements. A roll of 85 is a query.
            if (roll < 72)
                submitPlanned(index, slot, plan(random, slot, 0));
            else if (roll < 80)
                abortFromAnotherThread(index, slot);
            else if (roll < 93)
                queryFromAnotherThread(index, slot);
            else if (roll < 97)
                reconnect(index, slot);
            else
                replaceMidRequest(index, slot, random);
            // Verifying along the way drops the payloads and results of settled requests, which
            // would otherwise pile up until the end of the run.
            if (step % 8 == 0)
                registry.verifySettled();
        }
        board.set(index, "finished");
        std::lock_guard<std::mutex> lock(finishedMutex);
        ++finishedThreads;
        finishedChanged.notify_all();
    }

    void submitPlanned(std::size_t index, std::size_t slot, const std::shared_ptr<StressRequest>& request)
    {
        // An empty Use means that the channel is being replaced. Otherwise it is held until submit
        // returns, which for a waiting request is the whole transfer.
        ChannelSlot::Use use = site.slots[slot]->use();
        if (!use) {
            request->markNeverSubmitted();
            return;
        }
        // Written before the call, so that a submission that hangs is named in the watchdog's
        // report.
        board.set(index, "submitting " + request->describe());
        request->submit(*use, use.generationUsed());
        board.set(index, "idle");
    }

    void abortFromAnotherThread(std::size_t index, std::size_t slot)
    {
        ChannelSlot::Use use = site.slots[slot]->use();
        if (!use)
            return;
        board.set(index, "aborting on channel " + std::to_string(slot));
        // Hits whatever the channel is running at this moment, often another thread's request, or
        // nothing at all.
        use->Abort();
        board.set(index, "idle");
    }

    void queryFromAnotherThread(std::size_t index, std::size_t slot)
    {
        ChannelSlot::Use use = site.slots[slot]->use();
        if (!use)
            return;
        board.set(index, "querying channel " + std::to_string(slot));
        const std::string where = "a query of channel " + std::to_string(slot) + " from another thread: ";
        double done = 0.0, total = 0.0;
        use->GetProgress(done, total);
        // A total of -1 is accepted with any done that is not negative. So (5, -1) and (5, 10)
        // pass, while (11, 10) is a fault.
        if (done < 0.0 || (total != -1.0 && (total < 0.0 || done > total)))
            site.failures.add(where + "progress (" + std::to_string(done) + ", " + std::to_string(total) + ")");
        std::string operation, first, second;
        use->GetCurrentOperation(operation, first, second);
        // "No Operation" must come with "n/a" for both names. For a running operation only its
        // name is checked, not the two strings.
        if (operation == "No Operation" ? (first != "n/a" || second != "n/a") : !isOperationName(operation))
            site.failures.add(where + "current operation \"" + operation + "\", \"" + first + "\", \"" + second + "\"");
        std::string text;
        use->GetStatusMessage(text);
        if (!text.empty())
            site.failures.add(where + "status message \"" + text + "\"");
        use->GetProtocolName(text);
        if (text != "LAN")
            site.failures.add(where + "protocol name \"" + text + "\"");
        use->GetDisplayLocation(text);
        // Empty is accepted as well, since another thread may be in the middle of a reconnect.
        if (!text.empty() && text != site.folder.uri().ToString(false))
            site.failures.add(where + "display location \"" + text + "\"");
        board.set(index, "idle");
    }

    // Closes and reopens a channel that other threads are using: they meet NOT_CONNECTED,
    // ALREADY_CONNECTED and BUSY meanwhile.
    void reconnect(std::size_t index, std::size_t slot)
    {
        ChannelSlot::Use use = site.slots[slot]->use();
        if (!use)
            return;
        board.set(index, "reconnecting channel " + std::to_string(slot));
        // The close may itself be refused. The channel then stays open, and the first attempt
        // below can end with ALREADY_CONNECTED.
        planned(RequestKind::CloseConnection, slot, false)->submit(*use, use.generationUsed());
        for (int attempt = 0; attempt < 50; ++attempt) {
            // A request is good for one submission, so each attempt plans a new one. It is a
            // waiting request, so its outcome is known when submit returns. After 50 refusals the
            // loop gives up without logging a fault.
            auto open = planned(RequestKind::OpenConnection, slot, false);
            open->submit(*use, use.generationUsed());
            if (open->wasAccepted() || open->refusedWith(ALREADY_CONNECTED))
                break;
            std::this_thread::yield();
        }
        board.set(index, "idle");
    }

    // Destroys a channel while a long transfer runs on it, and puts a new one in its place.
    void replaceMidRequest(std::size_t index, std::size_t slot, std::mt19937& random)
    {
        board.set(index, "waiting to replace channel " + std::to_string(slot));
        unsigned generation = 0;
        std::unique_ptr<NetChannel> old = site.slots[slot]->takeForReplacement(generation);
        if (old) {
            // Asynchronous, so that submit returns while the transfer can still be running. The
            // last source must stay the largest for this: 262147 bytes are 65 blocks of 4096, and
            // the payload of 150001 bytes is 37.
            auto request = random() % 2 == 0
                ? planned(RequestKind::GetData, slot, true, std::string(), site.sourceNames.size() - 1)
                : planned(RequestKind::PutData, slot, true, seededBytes(150001, static_cast<std::uint32_t>(random())));
            request->submit(*old, generation);
            board.set(index, "destroying channel " + std::to_string(slot) + " during " + request->describe());
            old.reset();
        }
        board.set(index, "opening a new channel " + std::to_string(slot));
        std::unique_ptr<NetChannel> fresh(createNetChannel());
        auto open = planned(RequestKind::OpenConnection, slot, false);
        // The channel is not in its slot yet, so no other thread can abort it or keep it busy.
        // That is why anything but success is a fault here, unlike in reconnect.
        open->submit(*fresh, site.slots[slot]->nextGeneration());
        if (!open->succeeded())
            site.failures.add("a new channel could not connect: " + open->describe());
        site.slots[slot]->install(std::move(fresh));
        site.counts.channelsReplaced++;
        board.set(index, "idle");
    }

    bool waitForHostThreads(std::chrono::steady_clock::time_point deadline)
    {
        std::unique_lock<std::mutex> lock(finishedMutex);
        // The predicate covers spurious wakeups and threads that finished before the wait began.
        // The result is false only if a thread is still missing at the deadline.
        return finishedChanged.wait_until(lock, deadline, [this] { return finishedThreads == kHostThreads; });
    }

    // A stuck run cannot be cleaned up: its threads still use the channels. It reports what
    // every thread and request was doing, and ends the test program.
    [[noreturn]] void watchdogFails(const std::string& reason)
    {
        std::ostringstream text;
        text << "watchdog: " << reason << " (seed " << seed << ", replay with OSTREL_STRESS_SEED=" << seed << ")\n"
             << board.report() << "unfinished requests:\n"
             << registry.unsettledReport(20);
        ADD_FAILURE() << text.str();
        std::cerr << text.str() << std::flush;
        std::cout << std::flush;
        // Skips destructors, which would otherwise tear down channels and joinable threads still
        // in use. It need not flush streams either, hence the explicit flushes above.
        std::_Exit(EXIT_FAILURE);
    }

    void report()
    {
        std::cout << "stress: " << registry.total() << " requests: " << site.counts.accepted << " accepted ("
                  << site.counts.succeeded << " succeeded, " << site.counts.aborted << " aborted), "
                  << site.counts.refused << " refused, " << site.counts.neverHandedOver
                  << " not handed over; " << site.counts.channelsReplaced << " channels destroyed mid-request"
                  << std::endl;
        std::string listed;
        for (const std::string& failure : site.failures.first())
            listed += "  " + failure + "\n";
        // The size counts every fault while the list keeps the first 40, so 100 faults fail with
        // 100 but print 40.
        EXPECT_EQ(site.failures.size(), 0u) << "faults found (seed " << seed
                                            << ", replay with OSTREL_STRESS_SEED=" << seed << "):\n"
                                            << listed;
        // Without this, a run in which every request was refused could pass.
        EXPECT_GT(site.counts.accepted.load(), 0) << "the run did no work";
    }

    const std::uint32_t seed;
    const std::chrono::seconds duration;
    // Declared before the registry, so it is destroyed after it: the requests hold references to
    // the site.
    StressSite site;
    RequestRegistry registry;
    ThreadBoard board;
    // Atomic because the host threads plan requests at the same time; ids therefore depend on
    // timing, even in a replay.
    std::atomic<std::uint64_t> nextId{1};
    std::mutex finishedMutex;
    std::condition_variable finishedChanged;
    // Guarded by finishedMutex.
    std::size_t finishedThreads = 0;
};

TEST(StressTest, ConcurrentHostsLoseNoNotificationNoDataAndNeverHang)
{
    const std::uint32_t seed =
        static_cast<std::uint32_t>(environmentNumber("OSTREL_STRESS_SEED", std::random_device()()));
    const std::chrono::seconds duration(environmentNumber("OSTREL_STRESS_SECONDS", OSTREL_STRESS_DEFAULT_SECONDS));
    // Printed before the run starts, so that the seed is known even if the run crashes.
    std::cout << "stress: seed " << seed << " (replay with OSTREL_STRESS_SEED=" << seed << "), "
              << duration.count() << " s, " << kHostThreads << " host threads on " << kChannels << " channels"
              << std::endl;
    RecordProperty("seed", std::to_string(seed));

    StressRun(seed, duration).run();
}

} // namespace
} // namespace OstrelTest

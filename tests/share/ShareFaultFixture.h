#ifndef OSTREL_TESTS_SHARE_SHAREFAULTFIXTURE_H
#define OSTREL_TESTS_SHARE_SHAREFAULTFIXTURE_H

// The server of the share dies or stalls in the middle of a request. The request must end
// with a clear error within a stated bound, nobody waiting on the channel may be held past
// it, Abort and delete return at once, the channel works again once the server is back, and
// nothing the channel did not create is changed.
//
// Bounds. scripts/share sets smbnetfs's timeouts: a call to the server fails after 3 s
// (smb_timeout, no retries) and a mount worker that does not answer is replaced after 10 s
// (reply_timeout). One request makes a few such calls: a stalled listing was measured ending
// after 9 s, a stalled read after 8-15 s in the Linux build and 15-25 s under Wine, so a
// stalled request must end within kStalledBound (60 s). A killed server drops its
// connections and the next call fails at once (measured: under 0.1 s in both builds), but
// the mount may first wait for a worker to be replaced, so kKilledBound is the stalled bound
// again. sshfs fails at once in both cases.

#include "ShareFixture.h"
#include "support/CaughtError.h"
#include "support/Latch.h"
#include "support/RecordingListener.h"
#include "support/SeededBytes.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace OstrelTest {

using namespace KelmOstrel;
using namespace std::chrono;

inline constexpr seconds kKilledBound{60};
inline constexpr seconds kStalledBound{60};
// A direct operation (Abort) and delete never wait for the worker.
inline constexpr seconds kDirectBound{5};

// Large enough that a kill at the first mebibyte always falls inside the transfer.
inline constexpr std::size_t kTransferSize = 24u << 20;
inline constexpr double kFaultAtBytes = 1u << 20;

// Holds the worker inside its progress notification once `bytes` are done (or at the
// `count`th notification of a listing) until the test has faulted the server. Notify holds
// the channel's lock, so nothing but the server is touched while it waits.
class FaultPoint {
public:
    void armAtBytes(RecordingListener& listener, double bytes)
    {
        listener.onNotify = [this, bytes](NetChannel* channel, int event) {
            if (event != ChannelEventProgress || reached.isOpen())
                return;
            double done = 0.0, total = 0.0;
            channel->GetProgress(done, total);
            if (done >= bytes)
                holdUntilFaulted();
        };
    }
    void armAtNotification(RecordingListener& listener, int count)
    {
        listener.onNotify = [this, count](NetChannel*, int event) {
            if (event == ChannelEventProgress && !reached.isOpen() && ++seen >= count)
                holdUntilFaulted();
        };
    }
    bool waitUntilReached() { return reached.wait(); }
    void release() { faulted.open(); }

private:
    void holdUntilFaulted()
    {
        reached.open();
        faulted.wait();
    }
    Latch reached;
    Latch faulted;
    int seen = 0;
};

// A folder the test filled on the server: what each name's entry must say.
struct ServedFile {
    std::int64_t size;
};
using ServedFiles = std::map<std::string, ServedFile>;

// `count` files "entry-N.txt", each holding its own name, and "keep.txt" holding "kept",
// all last written half a second after 2000-01-01 00:00 UTC.
inline ServedFiles fillWithDatedFiles(const ShareFolder& folder, int count)
{
    ServedFiles files;
    const auto written = fileClockAt(kUnixSeconds2000, milliseconds(500));
    for (int i = 0; i <= count; ++i) {
        const std::string name = i == count ? "keep.txt" : "entry-" + std::to_string(i) + ".txt";
        const std::string content = i == count ? "kept" : name;
        folder.writeServed(name, content);
        std::filesystem::last_write_time(folder.served(name), written);
        files[name] = ServedFile{static_cast<std::int64_t>(content.size())};
    }
    return files;
}

// What is wrong with `entries` as a detailed listing of `files`: a name listed twice or
// not there, a kind, size or time the server does not hold. Empty when every entry is true.
inline std::string untrueEntries(const DirListing& entries, const ServedFiles& files)
{
    // The server's time; Wine reads the mount's times in whole seconds.
    constexpr std::int64_t kHalfSecond = 5000000;
    std::set<std::string> seen;
    std::ostringstream faults;
    std::size_t faultCount = 0;
    for (const DirEntry& entry : entries) {
        const std::string name = entry.name.GetFilename(true);
        const auto served = files.find(name);
        std::string fault;
        if (!seen.insert(name).second)
            fault = "listed twice";
        else if (served == files.end())
            fault = "not on the server";
        else if (entry.kind != ENTRY_FILE || entry.size != served->second.size
                 || std::llabs(entry.modified.GetValue() - (kFileTime2000 + kHalfSecond)) > kHalfSecond)
            fault = "kind " + std::to_string(entry.kind) + ", size " + std::to_string(entry.size) + ", time "
                  + std::to_string(entry.modified.GetValue());
        if (!fault.empty() && ++faultCount <= 5)
            faults << name << ": " << fault << "\n";
    }
    if (faultCount > 5)
        faults << "... " << faultCount << " untrue entries in all\n";
    return faults.str();
}

class ShareFaultTest : public ShareTest {
protected:
    void TearDown() override
    {
        // Whatever the test did, the next one finds the server running.
        restoreServer();
        ShareTest::TearDown();
    }

    static void restoreServer()
    {
        const ShareSite& site = ShareSite::get();
        if (!site.whyUnavailable().empty())
            return;
        site.controlServer("cont");
        EXPECT_TRUE(site.controlServer("start")) << "the server did not come back";
    }

    // Waits, bounded, for the request's end. When the bound passes the server is restored
    // so that the request ends before its listener and streams go: the test fails, it does
    // not crash or hang.
    static bool endedWithin(RecordingListener& listener, seconds bound)
    {
        if (listener.waitForFinal(1, bound))
            return true;
        restoreServer();
        listener.waitForFinal(1, bound);
        return false;
    }

    static void fault(const char* action) { ASSERT_TRUE(ShareSite::get().controlServer(action)) << action; }

    // After the server is back the same channel answers again, and what it did not create
    // is as it was.
    void expectWorkingAgainWith(const std::string& keptName, const std::string& keptContent)
    {
        restoreServer();
        std::ostringstream out;
        const OstrelException none = OstrelException(UNKNOWN_ERROR);
        try {
            channel->GetData(Kelm::URI(keptName), out);
        } catch (const OstrelException& error) {
            ADD_FAILURE() << "the channel did not work again after the server returned: "
                          << errorCategoryName(error.category) << ": " << error.message << " / "
                          << error.systemMessage;
        }
        EXPECT_TRUE(out.str() == keptContent) << "the file next to the transfer changed";
        EXPECT_TRUE(folder->readServed(keptName) == keptContent);
    }
};

} // namespace OstrelTest

#endif

// Directories that disappear under the channel: one removed while it is being listed, and
// the working directory removed after the connection was opened.

#include "FaultFixture.h"
#include "support/RecordingListener.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <system_error>

using namespace KelmOstrel;

namespace OstrelTest {
namespace {

using VanishingDirectoryFaultTest = FaultTest;

// The listener removes the directory from inside the listing, so the removal falls in the middle
// of it on every run. Two ends are accepted, success or NOT_FOUND; in both, the entries already
// appended have to stay and the last event has to match the outcome.
TEST_F(VanishingDirectoryFaultTest, DirectoryRemovedWhileListedEndsCleanlyWithTheEntriesAlreadyFound)
{
    constexpr int kFiles = 40;
    folder.makeDirectory("doomed");
    std::set<std::string> created;
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = "entry-" + std::to_string(i) + ".txt";
        folder.writeFile("doomed/" + name, "x");
        created.insert(name);
    }
    int progressSeen = 0;
    RecordingListener listener;
    listener.onNotify = [&](NetChannel*, int event) {
        // The && counts progress events alone, and the comparison with 3 makes the removal happen
        // once.
        if (event == ChannelEventProgress && ++progressSeen == 3) {
            // A system that keeps a listed directory in use may refuse; the listing then ends whole.
            std::error_code ignored;
            std::filesystem::remove_all(folder.path("doomed"), ignored);
        }
    };

    DirListing entries;
    // -1 stands for "nothing thrown"; a category is never negative, so the sign tells the two ends
    // apart below.
    int category = -1;
    try {
        channel->GetDirListing(Kelm::URI("doomed/"), entries, 1, &listener);
    } catch (const OstrelException& error) {
        category = error.category;
    }

    if (category >= 0) {
        EXPECT_EQ(category, NOT_FOUND) << "the listing failed with " << errorCategoryName(category);
    }
    // The removal waited for the third progress event, so at least three entries must remain. With
    // 40 files created, 3 to 40 is the accepted range.
    EXPECT_GE(entries.size(), 3u) << "entries appended before the removal were taken back";
    EXPECT_LE(entries.size(), created.size());
    std::set<std::string> listed;
    for (const DirEntry& entry : entries) {
        const std::string name = entry.name.ToString(false);
        EXPECT_TRUE(created.count(name)) << "listed a name that was never there: " << name;
        EXPECT_TRUE(listed.insert(name).second) << "listed twice: " << name;
    }
    const std::vector<int> events = listener.eventKinds();
    EXPECT_EQ(events.front(), ChannelEventStarted);
    EXPECT_EQ(events.back(), category >= 0 ? ChannelEventFailed : ChannelEventSucceeded);

    DirListing afterwards;
    // The channel must still work after the broken listing; an exception here fails the test.
    channel->GetDirListing(Kelm::URI(""), afterwards, 0);
}

// A second channel connects inside "site", which is then removed. Each operation has to report
// NOT_FOUND without making the directory again, and the channel has to be usable once it moves to
// a directory that exists.
TEST_F(VanishingDirectoryFaultTest, WorkingDirectoryRemovedAfterConnectingIsNotFoundAndNothingIsRecreated)
{
    folder.makeDirectory("site");
    folder.writeFile("outside.txt", "outside the site");
    std::unique_ptr<NetChannel> inSite(createNetChannel());
    inSite->OpenConnection(folder.uri("site/"));
    std::filesystem::remove_all(folder.path("site"));
    // Taken after the removal, so a "site" that came back would show as a change.
    const FolderSnapshot before = snapshotOf(folder.path());

    struct Operation {
        const char* name;
        std::function<void()> run;
    };
    std::istringstream content("new content");
    DirListing entries;
    const Operation operations[] = {
        {"GetDirListing", [&] { inSite->GetDirListing(Kelm::URI(""), entries, 1); }},
        {"PutData", [&] { inSite->PutData(content, Kelm::URI("new.txt"), false); }},
        {"RemoteCopy", [&] { inSite->RemoteCopy(Kelm::URI("../outside.txt"), Kelm::URI("copy.txt")); }},
        {"MkDir", [&] { inSite->MkDir(Kelm::URI("sub")); }},
        {"ChDir", [&] { inSite->ChDir(Kelm::URI("sub/")); }},
    };
    for (const Operation& operation : operations) {
        const OstrelException error = caughtError(operation.run);
        EXPECT_EQ(error.category, NOT_FOUND) << operation.name << ": " << errorCategoryName(error.category);
    }
    // Starts as true so that the call itself has to set it to false. Asking about a name in a
    // missing directory is no error, unlike the operations above.
    bool exists = true;
    inSite->FileNameExists(Kelm::URI("anything"), exists);
    EXPECT_FALSE(exists);
    EXPECT_EQ(changesBetween(before, snapshotOf(folder.path())), "");

    Kelm::URI directory;
    inSite->GetCWD(directory);
    EXPECT_EQ(directory.ToString(false), folder.uri("site/").ToString(false)) << "a failed ChDir moved the channel";
    // Going up has to work from a directory that is gone, since this is the way back to the folder
    // that remains.
    inSite->ChDir(Kelm::URI("../"));
    inSite->GetCWD(directory);
    EXPECT_EQ(directory.ToString(false), folder.uri().ToString(false));
    // `exists` is false from the check above, so only a real answer turns it true.
    inSite->FileNameExists(Kelm::URI("outside.txt"), exists);
    EXPECT_TRUE(exists) << "the channel does not recover in an existing directory";
}

} // namespace
} // namespace OstrelTest

/*
 * Runs directory listings against real files and directories made in the test folder and compares
 * what lands in the caller's listing with what was put on disk. The tests fix what a listing gives
 * at each detail level, that new entries are appended behind those the caller already holds, and
 * which error a bad target raises. Two tests stop a listing from inside its own progress callback,
 * so the listener drives the abort while GetDirListing is still running. The last test sends each
 * listed name back through GetData, which ties the escaping of names to their later use.
 */
#include "FileFixtures.h"
#include "FileOpsFixture.h"
#include "support/RecordingListener.h"

#include <Kelm/Transcoder.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace KelmOstrel;

namespace OstrelTest {
namespace {

using DirectoryListingTest = FileOpsTest;

// Sorted, because the order in which a file system returns its entries is not fixed; tests that
// compare against a literal list use this one.
std::vector<std::string> namesOf(const DirListing& entries)
{
    std::vector<std::string> names;
    for (const DirEntry& entry : entries)
        names.push_back(entry.name.ToString(false));
    std::sort(names.begin(), names.end());
    return names;
}

// Keeps the listing's own order, for the test in which that order is what is being checked.
std::vector<std::string> namesInOrder(const DirListing& entries)
{
    std::vector<std::string> names;
    for (const DirEntry& entry : entries)
        names.push_back(entry.name.ToString(false));
    return names;
}

// The listener must stay silent too: progress is reported per entry, so a listing that passed on
// "." or ".." would show up here.
TEST_F(DirectoryListingTest, AnEmptyDirectoryYieldsNoEntries)
{
    folder.makeDirectory("empty");
    RecordingListener listener;
    DirListing entries;
    channel->GetDirListing(Kelm::URI("empty"), entries, 1, &listener);
    EXPECT_TRUE(entries.empty());
    EXPECT_TRUE(listener.progress().empty());
}

TEST_F(DirectoryListingTest, DetailOneGivesKindSizeAndTheRawLastWriteTime)
{
    folder.makeDirectory("listed/sub");
    folder.writeFile("listed/small.txt", "12345");
    // 5 << 30 is 5,368,709,120 bytes, more than 32 bits can hold, so a size cut to its low half
    // would come back as 1,073,741,824. The file is sparse to avoid writing that much data.
    makeSparseFile(folder.path("listed/huge.bin"), std::uint64_t(5) << 30);
    // The times are set only after everything exists, since creating or writing an object would
    // move its last write time again.
    for (const char* name : {"listed/sub", "listed/small.txt", "listed/huge.bin"})
        setFileTimes(folder.path(name), kFileTime2000, kFileTime2000);
    RecordingListener listener;
    DirListing entries;

    channel->GetDirListing(Kelm::URI("listed"), entries, 1, &listener);

    std::map<std::string, const DirEntry*> byName;
    // The map points into the listing, so the listing must not grow or shrink while the map is in
    // use.
    for (const DirEntry& entry : entries)
        byName[entry.name.ToString(false)] = &entry;
    ASSERT_EQ(byName.size(), 3u);
    const struct {
        const char* name;
        std::int32_t kind;
        std::int64_t size;
    } expected[] = {{"sub", ENTRY_DIRECTORY, -1},
                    {"small.txt", ENTRY_FILE, 5},
                    {"huge.bin", ENTRY_FILE, std::int64_t(5) << 30}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        // This has to stop the test before the lookup below: operator[] on a missing name would
        // insert a null pointer, which is then dereferenced.
        ASSERT_EQ(byName.count(e.name), 1u);
        const DirEntry& entry = *byName[e.name];
        EXPECT_EQ(entry.kind, e.kind);
        EXPECT_EQ(entry.size, e.size);
        // This is the 2000 time in 100-nanosecond steps since the start of 1601: 145,731 days *
        // 86,400 seconds * 10,000,000.
        EXPECT_EQ(entry.modified.GetValue(), 125911584000000000LL);
        EXPECT_EQ(entry.extraValue1, 0);
        EXPECT_TRUE(entry.extraTexts.text1.empty());
    }
    // One report after every entry: done 0, total unknown.
    EXPECT_EQ(listener.progress(), (std::vector<std::pair<double, double>>(3, {0.0, -1.0})));
}

TEST_F(DirectoryListingTest, DetailOtherThanOneGivesNamesOnly)
{
    folder.makeDirectory("listed/sub");
    folder.writeFile("listed/small.txt", "12345");
    // Values on both sides of 1 show that detail is compared for equality and is not a threshold:
    // 2 gives no more than 0 does.
    for (std::int32_t detail : {0, 2, -1}) {
        SCOPED_TRACE(detail);
        DirListing entries;
        channel->GetDirListing(Kelm::URI("listed"), entries, detail);
        EXPECT_EQ(namesOf(entries), (std::vector<std::string>{"small.txt", "sub"}));
        for (const DirEntry& entry : entries) {
            EXPECT_EQ(entry.kind, ENTRY_UNSPECIFIED);
            // Without details the size is 0 even for the directory, not the -1 it gets at detail
            // 1, so a size means something only when the kind is specified.
            EXPECT_EQ(entry.size, 0);
            EXPECT_EQ(entry.modified.GetValue(), 0);
        }
    }
}

TEST_F(DirectoryListingTest, NewEntriesFollowThoseAlreadyInTheListing)
{
    folder.makeDirectory("listed");
    folder.writeFile("listed/one.txt", "1");
    // Two entries are in place before the call; a listing that cleared or overwrote its target
    // would lose them.
    DirListing entries(2);
    entries[0].name = Kelm::URI("kept-first");
    entries[1].name = Kelm::URI("kept-second");

    channel->GetDirListing(Kelm::URI("listed/"), entries, 0);

    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name.ToString(false), "kept-first");
    EXPECT_EQ(entries[1].name.ToString(false), "kept-second");
    EXPECT_EQ(entries[2].name.ToString(false), "one.txt");
}

// The local path of "listed/" ends with the separator; the search pattern gets no second one.
TEST_F(DirectoryListingTest, ADirectoryWithATrailingSeparatorIsListed)
{
    folder.makeDirectory("listed");
    folder.writeFile("listed/one.txt", "1");
    for (const char* uri : {"listed", "listed/"}) {
        SCOPED_TRACE(uri);
        DirListing entries;
        channel->GetDirListing(Kelm::URI(uri), entries, 0);
        EXPECT_EQ(namesOf(entries), (std::vector<std::string>{"one.txt"}));
    }
    // The test folder itself holds just the one directory, whose contents must not appear: a
    // listing does not descend.
    DirListing entries;
    channel->GetDirListing(folder.uri(), entries, 0);
    EXPECT_EQ(namesOf(entries), (std::vector<std::string>{"listed"}));
}

TEST_F(DirectoryListingTest, ListingAFileOrAMissingDirectoryFails)
{
    folder.writeFile("file.txt", "x");
    const struct {
        const char* target;
        ErrorCategory category;
    } cases[] = {{"file.txt", NOT_A_DIRECTORY}, {"missing", NOT_FOUND}, {"missing/deeper", NOT_FOUND}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        // The one entry already present must survive the failure, and nothing may be added to it.
        DirListing entries(1);
        const OstrelException error = caughtError([&] { channel->GetDirListing(Kelm::URI(c.target), entries, 1); });
        EXPECT_EQ(error.category, c.category) << errorCategoryName(error.category);
        EXPECT_EQ(error.uri.ToString(false), completed(c.target));
        EXPECT_EQ(error.message, "Path was: " + completed(c.target));
        EXPECT_EQ(entries.size(), 1u);
    }
}

TEST_F(DirectoryListingTest, AbortDuringALongListingKeepsTheEntriesSoFarAndClosesTheSearch)
{
    folder.makeDirectory("long");
    for (int i = 0; i < 40; ++i)
        folder.writeFile("long/entry-" + std::to_string(i), "");
    RecordingListener listener;
    int reports = 0;
    // The count is captured by reference, so it and the listener have to outlive the listing call.
    // Only progress events are counted, as other events may arrive in between.
    listener.onNotify = [&](NetChannel* ch, int event) {
        if (event == ChannelEventProgress && ++reports == 3)
            ch->Abort();
    };
    DirListing entries;
    // Taken after the files are written and right before the listing, so that a difference
    // afterwards can come only from the listing.
    const long handlesBefore = openHandleCount();

    const OstrelException error = caughtError([&] { channel->GetDirListing(Kelm::URI("long"), entries, 1, &listener); });

    EXPECT_EQ(error.category, ABORTED);
    // Reports 1 to 3 follow entries 1 to 3; the abort is asked for in the third, and entry 4 is
    // still appended before the call ends.
    EXPECT_EQ(entries.size(), 4u) << "the entry in progress is appended before the abort takes effect";
    // A negative count means it cannot be read. The skip comes after the checks on the abort
    // itself, so those still run everywhere.
    if (handlesBefore < 0)
        GTEST_SKIP() << "this system does not tell how many handles are open";
    EXPECT_EQ(openHandleCount(), handlesBefore) << "the search is closed";
}

// Enough entries to fill several of the blocks a listing gathers its entries in, and a host
// listing with and without room of its own: what the host held stays first, and every entry
// appended before the abort follows it, in the order of a whole listing.
TEST_F(DirectoryListingTest, AnAbortedLongListingKeepsWhatTheHostHeldAndEveryEntryInOrder)
{
    folder.makeDirectory("long");
    for (int i = 0; i < 1000; ++i)
        folder.writeFile("long/entry-" + std::to_string(i), "");
    // An undisturbed listing of the same unchanged folder serves as the reference for the order.
    DirListing whole;
    channel->GetDirListing(Kelm::URI("long"), whole, 0);
    ASSERT_EQ(whole.size(), 1000u);
    const std::vector<std::string> wholeNames = namesInOrder(whole);

    // With room 0 the reserve asks for just the 2 entries present, with room 100 for 102. The 703
    // entries that result exceed both requests.
    for (const std::size_t room : {std::size_t(0), std::size_t(100)}) {
        SCOPED_TRACE("room for " + std::to_string(room));
        DirListing entries(2);
        entries[0].name = Kelm::URI("kept-first");
        entries[1].name = Kelm::URI("kept-second");
        entries.reserve(entries.size() + room);
        RecordingListener listener;
        int reports = 0;
        listener.onNotify = [&](NetChannel* ch, int event) {
            if (event == ChannelEventProgress && ++reports == 700)
                ch->Abort();
        };

        const OstrelException error =
            caughtError([&] { channel->GetDirListing(Kelm::URI("long"), entries, 0, &listener); });

        EXPECT_EQ(error.category, ABORTED);
        const std::vector<std::string> names = namesInOrder(entries);
        // 2 held entries, 700 reported ones and the one appended after the abort was asked for:
        // 703.
        ASSERT_EQ(names.size(), 2u + 701u);
        EXPECT_EQ(names[0], "kept-first");
        EXPECT_EQ(names[1], "kept-second");
        // Compares the 701 new names with the first 701 of the reference, which was asserted to
        // hold 1000, so the read stays within it.
        EXPECT_TRUE(std::equal(names.begin() + 2, names.end(), wholeNames.begin()));
    }
}

// A listed name, resolved against the listed directory, must reach the object it names,
// whatever characters with a meaning in URIs it holds.
TEST_F(DirectoryListingTest, EveryListedNameLeadsBackToItsFile)
{
    // "percent%41" is the sharpest case: listed unescaped it would decode to "percentA", while
    // "percent%2541" decodes once to the real name. An unescaped "#" would start a fragment.
    std::vector<std::string> names = {"with space", "hash#mark", "percent%41", "semi;colon", "at@sign",
                                      "[x]",        "caf\xC3\xA9", "emoji-\xF0\x9F\x98\x80", "c;d=e&f+g",
                                      "plain.txt"};
    for (const std::string& name : systemSpecificAwkwardNames())
        names.push_back(name);
    // Each file's content carries its own name, so reading the wrong file is noticed and not just
    // a failed read.
    folder.makeDirectory("awkward");
    for (const std::string& name : names)
        folder.writeFile("awkward/" + name, "content of " + name);
    // The trailing slash matters: relative resolution replaces whatever follows the last slash, so
    // without it "awkward" would drop out of the resolved path.
    const Kelm::URI directoryUri = folder.uri("awkward/");
    DirListing entries;

    channel->GetDirListing(directoryUri, entries, 0);

    ASSERT_EQ(entries.size(), names.size());
    std::vector<std::wstring> listedNames;
    for (const DirEntry& entry : entries) {
        SCOPED_TRACE(entry.name.ToString(false));
        EXPECT_FALSE(entry.name.IsAbsolute());
        // Names that are not valid Unicode come back in the lossless transcoded form.
        const std::string decoded = Kelm::URI::Decode(entry.name.ToString(false));
        listedNames.push_back(Kelm::Transcoder::asUTF16(decoded));

        // Resolved on a copy, because MakeAbsolute changes the URI it is called on.
        Kelm::URI resolved = entry.name;
        resolved.MakeAbsolute(directoryUri);
        std::ostringstream content;
        channel->GetData(resolved, content);
        EXPECT_EQ(content.str(), "content of " + Kelm::Transcoder::asBytes(listedNames.back()));
    }
    // A name's bytes, read as the system reads names, which tells every two names apart.
    std::vector<std::wstring> expectedNames;
    for (const std::string& name : names)
        expectedNames.push_back(Kelm::Transcoder::fromBytes(name));
    std::sort(listedNames.begin(), listedNames.end());
    std::sort(expectedNames.begin(), expectedNames.end());
    EXPECT_EQ(listedNames, expectedNames);
}

} // namespace
} // namespace OstrelTest

// The channel's operations on a real network share. Where a share behaves otherwise than a
// local disk, the expectation says so beside the case it changes.

#include "ReadOnlyProbe.h"
#include "ShareFixture.h"
#include "support/CaughtError.h"
#include "support/RunningUnderWine.h"
#include "support/SeededBytes.h"

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace KelmOstrel;

namespace OstrelTest {
namespace {

std::set<std::string> listedNames(NetChannel& channel)
{
    DirListing entries;
    channel.GetDirListing(Kelm::URI("."), entries, 1);
    std::set<std::string> names;
    for (const DirEntry& entry : entries)
        names.insert(entry.name.GetFilename(true));
    return names;
}

using ShareOperationsTest = ShareTest;

// Removes a file through the channel and checks that the server's folder no longer holds it.
// Under Wine on this SMB client a removal can be reported done while the file stays: Wine
// deletes as the handle closes, the FUSE client refuses (busy) while it has not yet seen an
// earlier open of the file released, and Wine drops that answer. A Windows share client has
// no such gap, so only there the leftover is named and removed on the server's side.
void expectRemovedOnServer(NetChannel& channel, const ShareFolder& folder, const std::string& name)
{
    channel.RemoveFile(Kelm::URI(name));
    if (folder.existsServed(name) && runningUnderWine() && ShareSite::get().isSmb()) {
        std::cout << "Wine reported the removal of " << name << " done and left it on the share\n";
        std::filesystem::remove(folder.served(name));
    }
    EXPECT_FALSE(folder.existsServed(name)) << name;
}

TEST_F(ShareOperationsTest, ConnectsToAFolderOfTheShareAndKeepsItAsTheWorkingDirectory)
{
    Kelm::URI cwd;
    channel->GetCWD(cwd);
    EXPECT_EQ(cwd.ToString(false), folder->uri().ToString(false));

    std::unique_ptr<NetChannel> other(createNetChannel());
    Kelm::URI missing = folder->uri();
    missing.SetPath(missing.GetPath() + "no-such-folder/");
    const OstrelException error = caughtError([&] { other->OpenConnection(missing); });
    EXPECT_EQ(error.category, NOT_FOUND) << error.message;
}

TEST_F(ShareOperationsTest, ListsAwkwardNamesWithKindsAndSizes)
{
    // Names a Windows share can hold; those it cannot (":", "*", a trailing dot) are not
    // the channel's to make.
    const std::vector<std::string> names = {
        "plain.txt", "with space.txt", "percent%20.txt", "hash#sign.txt", "semi;colon.txt", "question-less?",
        ".hidden", "\xC3\xBCmlaut-\xC3\xB1.txt", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt", "a'quote\".txt",
        "brackets[1](2){3}.txt", "~tilde.txt", std::string(200, 'n'),
    };
    std::vector<std::string> held;
    for (const std::string& name : names) {
        if (name.find_first_of("?\"") != std::string::npos)
            continue; // refused by the share, whichever side asks
        held.push_back(name);
        folder->writeServed(name, name);
    }
    std::filesystem::create_directory(folder->served("sub folder"));

    DirListing entries;
    channel->GetDirListing(Kelm::URI("."), entries, 1);

    std::set<std::string> listed;
    for (const DirEntry& entry : entries) {
        const std::string name = entry.name.GetFilename(true);
        listed.insert(name);
        EXPECT_EQ(entry.kind, name == "sub folder" ? ENTRY_DIRECTORY : ENTRY_FILE) << name;
    }
    std::set<std::string> expected(held.begin(), held.end());
    expected.insert("sub folder");
    if (onSmb()) {
        // smbnetfs shows a "%" of a server's name as "%25": the channel lists what the
        // mount shows, and the mount shows every other name as the server holds it.
        expected.erase("percent%20.txt");
        expected.insert("percent%2520.txt");
    }
    EXPECT_EQ(listed, expected);
    for (const DirEntry& entry : entries) {
        const std::string name = entry.name.GetFilename(true);
        if (entry.kind == ENTRY_FILE && name != "percent%2520.txt") {
            EXPECT_EQ(entry.size, static_cast<std::int64_t>(folder->readServed(name).size())) << name;
        }
    }
}

TEST_F(ShareOperationsTest, QueriesAnswerForFilesFoldersAndMissingNames)
{
    folder->writeServed("file.bin", seededBytes(5000));
    std::filesystem::create_directory(folder->served("folder"));

    struct QueryCase {
        const char* name;
        bool exists;
        bool isDirectory;
    };
    for (const QueryCase& c : {QueryCase{"file.bin", true, false}, QueryCase{"folder", true, true},
                               QueryCase{"missing", false, false}}) {
        SCOPED_TRACE(c.name);
        bool exists = !c.exists;
        channel->FileNameExists(Kelm::URI(c.name), exists);
        EXPECT_EQ(exists, c.exists);
        if (c.exists) {
            bool isDirectory = !c.isDirectory;
            channel->IsDirectory(Kelm::URI(c.name), isDirectory);
            EXPECT_EQ(isDirectory, c.isDirectory);
        }
    }
    std::uint64_t size = 0;
    channel->GetFileSize(Kelm::URI("file.bin"), size);
    EXPECT_EQ(size, 5000u);
    EXPECT_EQ(caughtError([&] { channel->GetFileSize(Kelm::URI("missing"), size); }).category, NOT_FOUND);
}

TEST_F(ShareOperationsTest, TimesComeFromTheServer)
{
    folder->writeServed("dated.txt", "x");
    std::filesystem::last_write_time(folder->served("dated.txt"),
                                     fileClockAt(kUnixSeconds2000, std::chrono::milliseconds(500)));

    Kelm::TimeStamp created, modified, accessed;
    channel->GetTimeStamp(Kelm::URI("dated.txt"), created, modified, accessed);
    if (onWindows() || !onSmb()) {
        // Wine reads the mount's times in whole seconds, and sshfs (SFTP) carries no more.
        EXPECT_EQ(modified.GetValue(), kFileTime2000);
    } else {
        // The Linux build gets the server's time to the microsecond at worst (SMB carries
        // 100 ns units, the mount passes them on).
        EXPECT_LE(std::llabs(modified.GetValue() - (kFileTime2000 + 5000000)), 10);
    }

    DirListing entries;
    channel->GetDirListing(Kelm::URI("."), entries, 1);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].modified.GetValue(), modified.GetValue());
}

enum class Transfer { GetData, PutData, RemoteCopy };

struct TransferCase {
    Transfer transfer;
    std::size_t size;
};

std::string transferCaseName(const ::testing::TestParamInfo<TransferCase>& info)
{
    static const char* names[] = {"GetData", "PutData", "RemoteCopy"};
    return std::string(names[static_cast<int>(info.param.transfer)]) + "_" + std::to_string(info.param.size);
}

class ShareTransferTest : public ShareTest, public ::testing::WithParamInterface<TransferCase> {};

TEST_P(ShareTransferTest, MovesEveryByte)
{
    const TransferCase c = GetParam();
    const std::string content = seededBytes(c.size, static_cast<std::uint32_t>(c.size) + 7);
    switch (c.transfer) {
    case Transfer::GetData: {
        folder->writeServed("source.bin", content);
        std::ostringstream out;
        channel->GetData(Kelm::URI("source.bin"), out);
        EXPECT_TRUE(out.str() == content) << "GetData delivered " << out.str().size() << " bytes of " << c.size;
        break;
    }
    case Transfer::PutData: {
        std::istringstream in(content);
        channel->PutData(in, Kelm::URI("destination.bin"), true);
        EXPECT_TRUE(folder->readServed("destination.bin") == content);
        break;
    }
    case Transfer::RemoteCopy:
        folder->writeServed("source.bin", content);
        channel->RemoteCopy(Kelm::URI("source.bin"), Kelm::URI("destination.bin"));
        EXPECT_TRUE(folder->readServed("destination.bin") == content);
        EXPECT_TRUE(folder->readServed("source.bin") == content);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ShareTransferTest,
                         ::testing::Values(TransferCase{Transfer::GetData, 0}, TransferCase{Transfer::GetData, 4095},
                                           TransferCase{Transfer::GetData, 4097},
                                           TransferCase{Transfer::GetData, (1u << 21) + 3},
                                           TransferCase{Transfer::PutData, 0}, TransferCase{Transfer::PutData, 4096},
                                           TransferCase{Transfer::PutData, (1u << 21) + 3},
                                           TransferCase{Transfer::RemoteCopy, 0},
                                           TransferCase{Transfer::RemoteCopy, 4097},
                                           TransferCase{Transfer::RemoteCopy, (1u << 21) + 3}),
                         transferCaseName);

TEST_F(ShareOperationsTest, PutDataReplacesAnExistingFileAndExclusiveRefusesIt)
{
    folder->writeServed("existing.txt", std::string(10000, 'o'));
    std::istringstream shorter("short");
    try {
        channel->PutData(shorter, Kelm::URI("existing.txt"), false);
    } catch (const OstrelException& error) {
        FAIL() << errorCategoryName(error.category) << ": " << error.message << " / " << error.systemMessage;
    }
    EXPECT_EQ(folder->readServed("existing.txt"), "short");

    std::istringstream again("again");
    EXPECT_EQ(caughtError([&] { channel->PutData(again, Kelm::URI("existing.txt"), true); }).category, ALREADY_EXISTS);
    EXPECT_EQ(folder->readServed("existing.txt"), "short");
}

TEST_F(ShareOperationsTest, RenamesFilesAndFoldersButNeverOntoAnExistingName)
{
    folder->writeServed("from.txt", "from");
    folder->writeServed("taken.txt", "taken");
    std::filesystem::create_directory(folder->served("folder"));

    if (onWindows() && onSmb()) {
        // Wine renames with the file held open, and this share refuses to rename an open
        // file: "Lock violation" (33), which no category names. Through sshfs it works.
        const OstrelException error = caughtError([&] { channel->Rename(Kelm::URI("from.txt"), Kelm::URI("to.txt")); });
        EXPECT_EQ(error.protocolErrorCode, 33) << error.message << " / " << error.systemMessage;
        EXPECT_EQ(folder->readServed("from.txt"), "from");
        EXPECT_FALSE(folder->existsServed("to.txt"));
    } else {
        channel->Rename(Kelm::URI("from.txt"), Kelm::URI("to.txt"));
        EXPECT_FALSE(folder->existsServed("from.txt"));
        EXPECT_EQ(folder->readServed("to.txt"), "from");
        channel->Rename(Kelm::URI("folder"), Kelm::URI("moved folder"));
        EXPECT_TRUE(std::filesystem::is_directory(folder->served("moved folder")));
        folder->writeServed("from.txt", "from");
    }

    const OstrelException error = caughtError([&] { channel->Rename(Kelm::URI("from.txt"), Kelm::URI("taken.txt")); });
    EXPECT_EQ(error.category, ALREADY_EXISTS) << error.message;
    EXPECT_EQ(folder->readServed("from.txt"), "from");
    EXPECT_EQ(folder->readServed("taken.txt"), "taken");
}

TEST_F(ShareOperationsTest, RemovesFilesAndMakesAndRemovesFolders)
{
    folder->writeServed("gone.txt", "x");
    expectRemovedOnServer(*channel, *folder, "gone.txt");
    EXPECT_EQ(caughtError([&] { channel->RemoveFile(Kelm::URI("gone.txt")); }).category, NOT_FOUND);

    channel->MkDir(Kelm::URI("made"));
    EXPECT_TRUE(std::filesystem::is_directory(folder->served("made")));
    EXPECT_EQ(caughtError([&] { channel->MkDir(Kelm::URI("made")); }).category, ALREADY_EXISTS);
    EXPECT_EQ(caughtError([&] { channel->MkDir(Kelm::URI("no-parent/child")); }).category, NOT_FOUND);

    folder->writeServed("made/inside.txt", "x");
    EXPECT_EQ(caughtError([&] { channel->RemoveDir(Kelm::URI("made")); }).category, DIRECTORY_NOT_EMPTY);
    EXPECT_EQ(folder->readServed("made/inside.txt"), "x");
    expectRemovedOnServer(*channel, *folder, "made/inside.txt");
    channel->RemoveDir(Kelm::URI("made"));
    EXPECT_FALSE(folder->existsServed("made"));

    folder->writeServed("plain.txt", "x");
    EXPECT_EQ(caughtError([&] { channel->RemoveDir(Kelm::URI("plain.txt")); }).category, NOT_A_DIRECTORY);
    EXPECT_TRUE(folder->existsServed("plain.txt"));
}

TEST_F(ShareOperationsTest, ReadOnlyFilesRefuseWritesButCanBeRemoved)
{
    // On this share the server keeps the read-only attribute in the file's write bits and
    // enforces it even for root, who may write any read-only file on a local disk.
    folder->writeServed("locked.txt", "locked");
    std::filesystem::permissions(folder->served("locked.txt"), std::filesystem::perms::owner_read
                                     | std::filesystem::perms::group_read | std::filesystem::perms::others_read);

    if (fileCallsWriteReadOnlyFiles(folder->throughShare("locked.txt")))
        GTEST_SKIP() << "this system lets this process write a read-only file (Wine running as root does), "
                        "and this server lets its user write one: nothing refuses the overwrite";
    std::istringstream in("overwritten");
    const OstrelException refused = caughtError([&] { channel->PutData(in, Kelm::URI("locked.txt"), false); });
    EXPECT_EQ(refused.category, PERMISSION_DENIED) << refused.message << " / " << refused.systemMessage;
    EXPECT_EQ(folder->readServed("locked.txt"), "locked");

    expectRemovedOnServer(*channel, *folder, "locked.txt");
}

TEST_F(ShareOperationsTest, AFileHeldOpenCannotBeRenamedOrRemovedOnSmb)
{
    folder->writeServed("open.txt", "open");
    std::ifstream held(folder->throughShare("open.txt"), std::ios::binary);
    ASSERT_TRUE(held.is_open());

    if (!onSmb() && !onWindows()) {
        // Through sshfs the server is POSIX: an open file is renamed and removed as on a
        // local disk in the Linux build.
        channel->Rename(Kelm::URI("open.txt"), Kelm::URI("moved.txt"));
        expectRemovedOnServer(*channel, *folder, "moved.txt");
        return;
    }
    const OstrelException renamed = caughtError([&] { channel->Rename(Kelm::URI("open.txt"), Kelm::URI("moved.txt")); });
    const OstrelException removed = caughtError([&] { channel->RemoveFile(Kelm::URI("open.txt")); });
    // A Windows share (and Windows itself) refuses to rename or delete an open file.
    for (const OstrelException* error : {&renamed, &removed}) {
        if (onWindows()) {
            EXPECT_TRUE(error->protocolErrorCode == 32 || error->protocolErrorCode == 33)
                << error->protocolErrorCode << " " << error->message;
        } else {
            EXPECT_EQ(error->category, IN_USE) << error->protocolErrorCode << " " << error->message;
        }
    }
    EXPECT_EQ(folder->readServed("open.txt"), "open");
    EXPECT_FALSE(folder->existsServed("moved.txt"));
}

TEST_F(ShareOperationsTest, NamesAreCaseInsensitiveOnSmb)
{
    folder->writeServed("Mixed.Case.TXT", "mixed");
    bool exists = false;
    channel->FileNameExists(Kelm::URI("mixed.case.txt"), exists);
    if (!onSmb()) {
        EXPECT_FALSE(exists) << "sshfs shows the server's case-sensitive names";
        return;
    }
    EXPECT_TRUE(exists);
    std::ostringstream out;
    channel->GetData(Kelm::URI("MIXED.case.txt"), out);
    EXPECT_EQ(out.str(), "mixed");
    // A second name that differs only in case is the same file.
    std::istringstream in("other");
    EXPECT_EQ(caughtError([&] { channel->PutData(in, Kelm::URI("mixed.CASE.txt"), true); }).category, ALREADY_EXISTS);
    EXPECT_EQ(listedNames(*channel), std::set<std::string>{"Mixed.Case.TXT"});
}

TEST_F(ShareOperationsTest, LinksOnTheServerShowAsTheirTargetsOrNotAtAll)
{
    // The links are made in the server's folder, which the Windows build under Wine reaches
    // as a Linux folder.
    folder->writeServed("target.txt", "target");
    std::error_code error;
    std::filesystem::create_symlink("target.txt", folder->served("inside-link"), error);
    if (error)
        GTEST_SKIP() << "cannot make links in the server's folder: " << error.message();
    std::filesystem::create_symlink("missing", folder->served("dangling-link"));
    std::filesystem::create_symlink(std::filesystem::temp_directory_path(), folder->served("outside-link"));
    std::filesystem::create_directory(folder->served("folder"));
    std::filesystem::create_directory_symlink("folder", folder->served("folder-link"));

    if (!onSmb())
        GTEST_SKIP() << "sshfs shows links as links; their semantics are tested on local folders";
    // Samba follows a link inside the share like the file itself and hides dangling links
    // and links that leave the share: the channel never sees a link here, and a link to a
    // folder is a folder to it (so a walk goes through it).
    EXPECT_EQ(listedNames(*channel),
              (std::set<std::string>{"folder", "folder-link", "inside-link", "target.txt"}));
    bool isDirectory = false;
    channel->IsDirectory(Kelm::URI("folder-link"), isDirectory);
    EXPECT_TRUE(isDirectory);
    std::ostringstream out;
    channel->GetData(Kelm::URI("inside-link"), out);
    EXPECT_EQ(out.str(), "target");
    EXPECT_EQ(caughtError([&] {
                  std::ostringstream ignored;
                  channel->GetData(Kelm::URI("outside-link"), ignored);
              }).category,
              NOT_FOUND);
}

} // namespace
} // namespace OstrelTest

/*
 * Changes files and directories through the channel and then looks at the disk with the folder
 * helpers, so the channel is not asked to confirm its own work. Successful changes have a test
 * each, while most failures are rows of a table run by one parameterized body over the same set of
 * read-only objects. A failed call throws, and caughtError hands the exception back for its
 * category, URI and message to be checked. The read-only attribute runs through most tests, as a
 * change must neither be stopped by it nor lose it.
 */
#include "FileFixtures.h"
#include "FileOpsFixture.h"

#include <Kelm/Transcoder.h>

#include <functional>

using namespace KelmOstrel;

namespace OstrelTest {
namespace {

using FileChangesTest = FileOpsTest;

// A rename that lifts the attribute to do its work has to set it again on the new name, not the
// old one.
TEST_F(FileChangesTest, RenameOfAReadOnlyFileKeepsItReadOnlyUnderTheNewName)
{
    folder.writeFile("old.txt", "content");
    setReadOnly(folder.path("old.txt"), true);

    channel->Rename(Kelm::URI("old.txt"), Kelm::URI("new.txt"));

    EXPECT_FALSE(folder.exists("old.txt"));
    EXPECT_EQ(folder.readFile("new.txt"), "content");
    EXPECT_TRUE(isReadOnly(folder.path("new.txt")));
}

TEST_F(FileChangesTest, RenameOntoAnExistingNameIsAlreadyExistsAndLeavesBothAsTheyWere)
{
    folder.writeFile("from.txt", "from");
    folder.writeFile("to.txt", "to");
    // Only the source is read-only, so the failure path has an attribute to restore.
    setReadOnly(folder.path("from.txt"), true);

    const OstrelException error = caughtError([&] { channel->Rename(Kelm::URI("from.txt"), Kelm::URI("to.txt")); });

    EXPECT_EQ(error.category, ALREADY_EXISTS);
    EXPECT_EQ(error.uri.ToString(false), completed("from.txt"));
    // Unlike the other failures tested here, the message names both local paths, while the error's
    // URI is that of the source alone.
    EXPECT_EQ(error.message, "Renaming " + TempFolder::utf8(folder.path("from.txt")) + " to "
                                 + TempFolder::utf8(folder.path("to.txt")));
    EXPECT_EQ(folder.readFile("from.txt"), "from");
    EXPECT_EQ(folder.readFile("to.txt"), "to");
    EXPECT_TRUE(isReadOnly(folder.path("from.txt"))) << "the failed rename puts the attribute back";
}

// Windows refuses to delete a file that carries the read-only attribute, so removal has to deal
// with the attribute first and not report a failure.
TEST_F(FileChangesTest, RemoveFileAndRemoveDirRemoveReadOnlyObjects)
{
    folder.writeFile("locked.txt", "x");
    folder.makeDirectory("locked-folder");
    setReadOnly(folder.path("locked.txt"), true);
    setReadOnly(folder.path("locked-folder"), true);

    channel->RemoveFile(Kelm::URI("locked.txt"));
    channel->RemoveDir(Kelm::URI("locked-folder"));

    EXPECT_FALSE(folder.exists("locked.txt"));
    EXPECT_FALSE(folder.exists("locked-folder"));
}

TEST_F(FileChangesTest, MkDirCreatesTheLastComponent)
{
    // The parent is made beforehand because MkDir does not create it; the failure table expects
    // NOT_FOUND when it is missing.
    folder.makeDirectory("parent");
    channel->MkDir(Kelm::URI("parent/child"));
    EXPECT_TRUE(std::filesystem::is_directory(folder.path("parent/child")));
}

// Each failure leaves the object as it was, read-only attribute included.
struct ChangeFailureCase {
    // Doubles as the suffix of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* description;
    // Receives the channel as an argument because the table is built before a fixture, and thus a
    // channel, exists.
    std::function<void(NetChannel&)> change;
    const char* target;       // the URI the error carries
    ErrorCategory category;
    const char* remains;      // an object that must still be there, read-only
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct; otherwise failures print the raw bytes of the case.
void PrintTo(const ChangeFailureCase& c, std::ostream* out)
{
    *out << c.description;
}

// Adds only the parameter interface: FileOpsTest already brings the Test base, and TestWithParam
// would bring a second one.
class FileChangeFailureTest : public FileOpsTest, public ::testing::WithParamInterface<ChangeFailureCase> {
};

TEST_P(FileChangeFailureTest, FailsWithTheRightCategoryAndTouchesNothing)
{
    const ChangeFailureCase& c = GetParam();
    folder.writeFile("file.txt", "x");
    folder.makeDirectory("folder");
    folder.makeDirectory("full");
    // Written before the attributes are set, as a read-only directory may refuse new entries.
    folder.writeFile("full/inside.txt", "x");
    // Not every system keeps the attribute on a directory; what it kept must stay.
    for (const char* name : {"file.txt", "folder", "full"})
        setReadOnly(folder.path(name), true);
    // Records what the system really kept, to compare with after the failure. A null object name
    // gives false and is not looked up.
    const bool heldReadOnly = c.remains && isReadOnly(folder.path(c.remains));

    const OstrelException error = caughtError([&] { c.change(*channel); });

    EXPECT_EQ(error.category, c.category) << errorCategoryName(error.category);
    // These failures carry a nonzero code, whereas an operation refused as unsupported carries 0.
    EXPECT_NE(error.protocolErrorCode, 0);
    EXPECT_EQ(error.uri.ToString(false), completed(c.target));
    EXPECT_EQ(error.message, "Path was: " + completed(c.target));
    if (c.remains) {
        EXPECT_TRUE(folder.exists(c.remains));
        EXPECT_EQ(isReadOnly(folder.path(c.remains)), heldReadOnly);
    }
}

// Targets are either missing, of the wrong kind, already there or not empty. Rows whose target
// never existed pass nullptr, which skips the checks on what remains.
INSTANTIATE_TEST_SUITE_P(
    Changes, FileChangeFailureTest,
    ::testing::Values(
        ChangeFailureCase{"MkDirOnAnExistingDirectory", [](NetChannel& ch) { ch.MkDir(Kelm::URI("folder")); },
                          "folder", ALREADY_EXISTS, "folder"},
        ChangeFailureCase{"MkDirBelowAMissingDirectory",
                          [](NetChannel& ch) { ch.MkDir(Kelm::URI("missing/child")); }, "missing/child", NOT_FOUND,
                          nullptr},
        ChangeFailureCase{"RemoveFileOnADirectory", [](NetChannel& ch) { ch.RemoveFile(Kelm::URI("folder")); },
                          "folder", NOT_A_FILE, "folder"},
        ChangeFailureCase{"RemoveFileOnAMissingFile",
                          [](NetChannel& ch) { ch.RemoveFile(Kelm::URI("missing.txt")); }, "missing.txt", NOT_FOUND,
                          nullptr},
        ChangeFailureCase{"RemoveDirOnAFile", [](NetChannel& ch) { ch.RemoveDir(Kelm::URI("file.txt")); },
                          "file.txt", NOT_A_DIRECTORY, "file.txt"},
        ChangeFailureCase{"RemoveDirWithContents", [](NetChannel& ch) { ch.RemoveDir(Kelm::URI("full")); }, "full",
                          DIRECTORY_NOT_EMPTY, "full"},
        ChangeFailureCase{"RemoveDirOnAMissingDirectory",
                          [](NetChannel& ch) { ch.RemoveDir(Kelm::URI("missing")); }, "missing", NOT_FOUND,
                          nullptr}),
    [](const ::testing::TestParamInfo<ChangeFailureCase>& info) { return std::string(info.param.description); });

TEST_F(FileChangesTest, ChModAndCopyPermissionsAreRefusedWithoutLookingAtTheirArguments)
{
    folder.writeFile("file.txt", "x");
    // Each operation is called once with plain names and once with URIs of other schemes. The same
    // result for both shows that the refusal comes before the arguments are examined.
    const std::function<void()> refusals[] = {
        [&] { channel->ChMod(Kelm::URI("file.txt"), 0777); },
        [&] { channel->ChMod(Kelm::URI("http://example.invalid/x?q#f"), 0); },
        [&] { channel->CopyPermissions(Kelm::URI("file.txt"), Kelm::URI("other.txt")); },
        [&] { channel->CopyPermissions(Kelm::URI("ftp://a/b"), Kelm::URI("http://c/d")); },
    };
    for (const auto& refusal : refusals) {
        const OstrelException error = caughtError(refusal);
        EXPECT_EQ(error.category, NOT_SUPPORTED);
        // The URI stays empty, where other failures carry the completed target.
        EXPECT_TRUE(error.uri.IsEmpty());
        EXPECT_EQ(error.message, "");
        EXPECT_EQ(error.protocolErrorCode, 0);
    }
    EXPECT_EQ(folder.readFile("file.txt"), "x");
    EXPECT_FALSE(folder.exists("other.txt"));
}

} // namespace
} // namespace OstrelTest

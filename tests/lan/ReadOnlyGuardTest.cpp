// The guard that lets Rename, RemoveFile and RemoveDir act on read-only objects, when someone
// else changes what its path names while it works.

#include "lan/ReadOnlyGuard.h"

#include "support/ReadOnly.h"
#include "support/TempFolder.h"

#include <platform/Win32Api.h>

#include <Kelm/Transcoder.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using KelmOstrel::ReadOnlyGuard;
using OstrelTest::TempFolder;

namespace {

std::wstring widePath(const TempFolder& folder, const std::string& name)
{
    std::filesystem::path path = folder.path(name);
    path.make_preferred();
    return Kelm::Transcoder::asUTF16(TempFolder::utf8(path));
}

// A writable file looked at, then another user's read-only file put in its place before the
// move: the rename moved the read-only file and gave it the attributes read of the other, so
// that a client replacing the name removed a read-only file as a writable one.
TEST(ReadOnlyGuardTest, AnObjectPutInThePathsPlaceBeforeTheMoveKeepsItsReadOnlyAttribute)
{
    TempFolder folder;
    folder.writeFile("named.txt", "looked at");
    folder.writeFile("theirs.txt", "read-only");
    OstrelTest::setReadOnly(folder.path("theirs.txt"), true);
    const std::wstring named = widePath(folder, "named.txt");
    const std::wstring moved = widePath(folder, "moved.txt");

    ReadOnlyGuard guard(named);
    std::filesystem::rename(folder.path("named.txt"), folder.path("looked-at.txt"));
    std::filesystem::rename(folder.path("theirs.txt"), folder.path("named.txt"));
    ASSERT_TRUE(MoveFileW(named.c_str(), moved.c_str()));
    guard.ApplyTo(moved);

    EXPECT_EQ(folder.readFile("moved.txt"), "read-only");
    EXPECT_TRUE(OstrelTest::isReadOnly(folder.path("moved.txt")));
}

// What the guard cleared it gives back under the new name.
TEST(ReadOnlyGuardTest, AReadOnlyObjectMovedKeepsItsAttributeUnderTheNewName)
{
    TempFolder folder;
    folder.writeFile("named.txt", "read-only");
    OstrelTest::setReadOnly(folder.path("named.txt"), true);
    const std::wstring named = widePath(folder, "named.txt");
    const std::wstring moved = widePath(folder, "moved.txt");

    ReadOnlyGuard guard(named);
    ASSERT_TRUE(MoveFileW(named.c_str(), moved.c_str()));
    guard.ApplyTo(moved);

    EXPECT_TRUE(OstrelTest::isReadOnly(folder.path("moved.txt")));
}

} // namespace

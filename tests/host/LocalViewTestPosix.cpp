// What another user can do to a folder that a walk holds on POSIX: nothing keeps them from
// renaming it or exchanging it for a link, but the hold keeps reaching the folder itself.

#include "host/system/LocalView.h"

#include "LocalViewTestFiles.h"

#include "support/SystemCall.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

using namespace OstrelClient;
using namespace OstrelClient::LocalView;
using OstrelTest::TempFolder;
using OstrelTest::contentOf;
using OstrelTest::writeFile;
using OstrelTest::checkSystemCall;

ShownName shownAs(const TempFolder& folder, const std::string& relative)
{
    return ShownName{folder.path(relative).string(), ""};
}

TEST(LocalViewPosix, AHeldFolderKeepsReachingItsObjectsWhenItIsExchangedForALink)
{
    TempFolder folder;
    writeFile(folder, "site/sub/x.txt", "inside");
    writeFile(folder, "outside/x.txt", "outside");
    checkSystemCall(::symlink("../outside", folder.path("link").c_str()) == 0, "symlink");
    ObjectView found;
    std::unique_ptr<HeldFolder> site = HeldFolder::open(folder.path("site"), shownAs(folder, "site"), false, found);
    ASSERT_TRUE(site);
    std::unique_ptr<HeldFolder> sub = site->enter("sub", shownAs(folder, "site/sub"), found);
    ASSERT_TRUE(sub);

    // As a second user does it the moment a walk has entered the folder.
    checkSystemCall(::renameat2(AT_FDCWD, folder.path("site/sub").c_str(), AT_FDCWD, folder.path("link").c_str(),
                                RENAME_EXCHANGE) == 0,
                    "renameat2");
    EXPECT_EQ(contentOf(sub->pathOf("x.txt")), "inside");
    EXPECT_EQ(sub->look("x.txt").kind, ObjectKind::File);
    HeldFile file(*sub, "x.txt", shownAs(folder, "site/sub/x.txt"));
    EXPECT_EQ(contentOf(file.path()), "inside");
    // The name leads elsewhere now: the folder that was emptied is not what it names.
    EXPECT_FALSE(site->stillNames("sub", *sub));
    EXPECT_TRUE(site->look("sub").link.isLink);
    EXPECT_EQ(contentOf(folder.path("outside/x.txt")), "outside");
}

TEST(LocalViewPosix, APipeOrDeviceIsSeenWithoutBeingOpened)
{
    TempFolder folder;
    folder.makeDirectory("site");
    checkSystemCall(::mkfifo(folder.path("site/fifo").c_str(), 0600) == 0, "mkfifo");
    bool device = ::mknod(folder.path("site/zero").c_str(), S_IFCHR | 0600, makedev(1, 5)) == 0;
    if (!device)
        std::cout << "skipped the device part: mknod: " << std::strerror(errno) << "\n";
    checkSystemCall(::symlink("fifo", folder.path("site/to-fifo").c_str()) == 0, "symlink");
    ObjectView found;
    std::unique_ptr<HeldFolder> site = HeldFolder::open(folder.path("site"), shownAs(folder, "site"), false, found);
    ASSERT_TRUE(site);
    for (const char* name : {"fifo", "zero", "to-fifo"}) {
        if (std::string(name) == "zero" && !device)
            continue;
        // Opening a pipe without a writer for reading would wait here for ever.
        HeldFile file(*site, name, shownAs(folder, std::string("site/") + name));
        EXPECT_EQ(file.view().kind, ObjectKind::Special) << name;
        EXPECT_EQ(site->look(name).kind, ObjectKind::Special) << name;
        EXPECT_EQ(site->lookListed(name).kind, ObjectKind::Special) << name;
        EXPECT_EQ(file.view().link.isLink, std::string(name) == "to-fifo") << name;
    }
}

} // namespace

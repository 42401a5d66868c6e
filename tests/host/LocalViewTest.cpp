// The holds that the client's walks stand in: what a held folder reaches, what it tells of
// its objects, and how messages name them. What another user can do to a held folder
// differs by system and is tested beside it (LocalViewTestPosix.cpp, LocalViewTestWindows.cpp).

#include "host/system/LocalView.h"

#include "LocalViewTestFiles.h"

#include "host/Locations.h"
#include "host/system/LocalPath.h"

#include "support/CaughtError.h"
#include "support/SymbolicLink.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

namespace {

using namespace OstrelClient;
using namespace OstrelClient::LocalView;
using OstrelTest::TempFolder;
using OstrelTest::contentOf;
using OstrelTest::writeFile;

// Both forms come from one path, so a hold opened with this result is shown in messages under the
// path it really has. The naming test below makes its own names instead, which differ from the
// real path.
ShownName shownAs(const TempFolder& folder, const std::string& relative)
{
    std::filesystem::path path = folder.path(relative);
    return ShownName{TempFolder::utf8(path), Kelm::URI::FromLocalPath(TempFolder::utf8(path)).ToString(false)};
}

// Gives null when the object is there but may not be held, such as a file, or a link while
// mayBeLink is false. What was found is dropped here, so tests that check the reason call
// HeldFolder::open themselves.
std::unique_ptr<HeldFolder> held(const TempFolder& folder, const std::string& relative, bool mayBeLink = false)
{
    ObjectView found;
    return HeldFolder::open(folder.path(relative), shownAs(folder, relative), mayBeLink, found);
}

// False means that the system would not make the link, which is printed and not counted as a
// failure. The caller has to leave out its link checks then.
bool madeLink(const std::filesystem::path& link, const std::string& target, bool toFolder)
{
    std::string whyNot;
    if (OstrelTest::makeSymbolicLink(link, target, toFolder, whyNot))
        return true;
    std::cout << "skipped the link part: " << whyNot << "; the end-to-end tests plant Unix links for the Windows build\n";
    return false;
}

TEST(LocalViewHolds, AHeldFolderReachesItsObjectsForTheClientAndTheChannel)
{
    TempFolder folder;
    writeFile(folder, "site/a b.txt", "alpha");
    folder.makeDirectory("site/sub");
    ShownNamesScope names;
    std::unique_ptr<HeldFolder> site = held(folder, "site");
    ASSERT_TRUE(site);
    // The path that the hold gives out has to work with ordinary file reading too, not only with
    // the hold's own methods.
    EXPECT_EQ(contentOf(site->pathOf("a b.txt")), "alpha");
    EXPECT_EQ(site->look("a b.txt").kind, ObjectKind::File);
    EXPECT_EQ(site->look("sub").kind, ObjectKind::Folder);
    EXPECT_EQ(site->look("missing").kind, ObjectKind::Missing);
    ObjectView found;
    std::unique_ptr<HeldFolder> sub = site->enter("sub", shownAs(folder, "site/sub"), found);
    ASSERT_TRUE(sub);
    EXPECT_TRUE(site->stillNames("sub", *sub));
    EXPECT_NE(sub->identity(), site->identity());
    // This second hold is opened by the full path and not through site. Equal identities show that
    // the identity belongs to the folder on disk and not to one hold or to the way it was reached.
    EXPECT_EQ(held(folder, "site/sub")->identity(), sub->identity());
    // A refusal is a null result without an exception, and found tells what stood there instead.
    EXPECT_FALSE(site->enter("a b.txt", shownAs(folder, "site/a b.txt"), found));
    EXPECT_EQ(found.kind, ObjectKind::File);
}

TEST(LocalViewHolds, AFileThatIsNoFolderIsNotHeldAndAMissingOneFails)
{
    TempFolder folder;
    writeFile(folder, "file.txt", "x");
    ObjectView found;
    EXPECT_FALSE(HeldFolder::open(folder.path("file.txt"), shownAs(folder, "file.txt"), false, found));
    EXPECT_EQ(found.kind, ObjectKind::File);
    // Unlike a file, which gives null, a missing folder throws. The message must hold the path
    // text given in ShownName.
    KelmOstrel::OstrelException caught =
        OstrelTest::caughtError([&] { HeldFolder::open(folder.path("missing"), shownAs(folder, "missing"), false, found); });
    EXPECT_EQ(caught.category, KelmOstrel::NOT_FOUND) << caught.message;
    EXPECT_NE(caught.message.find(TempFolder::utf8(folder.path("missing"))), std::string::npos) << caught.message;
}

TEST(LocalViewHolds, NoHoldGoesThroughALinkUnlessTheUserNamedIt)
{
    TempFolder folder;
    writeFile(folder, "outside/o.txt", "outside");
    writeFile(folder, "site/real.txt", "real");
    // The first link finds out whether links can be made at all. Once it succeeds, the next two
    // are asserted, since a failure there would no longer be a matter of what the system permits.
    if (!madeLink(folder.path("site/link"), "../outside", true))
        return;
    ASSERT_TRUE(madeLink(folder.path("site/to-file"), "real.txt", false));
    ASSERT_TRUE(madeLink(folder.path("site/dangling"), "missing", false));

    ObjectView found;
    // The same link is refused with mayBeLink false and held with true, so the flag alone decides.
    // The refusal still fills found, which lets a caller tell a link from a plain file.
    EXPECT_FALSE(HeldFolder::open(folder.path("site/link"), shownAs(folder, "site/link"), false, found));
    EXPECT_TRUE(found.link.isLink);
    EXPECT_TRUE(held(folder, "site/link", true));

    std::unique_ptr<HeldFolder> site = held(folder, "site");
    ASSERT_TRUE(site);
    EXPECT_FALSE(site->enter("link", shownAs(folder, "site/link"), found));
    EXPECT_TRUE(found.link.isLink);
    // The kind is that of the link's target, while isLink speaks of the entry itself. So
    // "dangling" is Missing and a link at once: Missing alone doesn't prove that the name is free.
    // Only the link to a folder is expected to have removedAsFolder set.
    const struct {
        const char* name;
        ObjectKind kind;
        bool removedAsFolder;
    } cases[] = {{"link", ObjectKind::Folder, true}, {"to-file", ObjectKind::File, false},
                 {"dangling", ObjectKind::Missing, false}};
    for (const auto& c : cases) {
        ObjectView view = site->look(c.name);
        EXPECT_TRUE(view.link.isLink) << c.name;
        EXPECT_EQ(view.kind, c.kind) << c.name;
        EXPECT_EQ(view.link.removedAsFolder, c.removedAsFolder) << c.name;
        EXPECT_EQ(site->lookListed(c.name).link.isLink, true) << c.name;
    }
    // A link to a file is read as that file; one that leads nowhere reaches nothing.
    HeldFile toFile(*site, "to-file", shownAs(folder, "site/to-file"));
    EXPECT_EQ(toFile.view().kind, ObjectKind::File);
    EXPECT_TRUE(toFile.view().link.leadsToFile);
    EXPECT_EQ(contentOf(toFile.path()), "real");
    // Holding a link that leads nowhere doesn't throw, so the view has to be checked before the
    // path is read.
    HeldFile dangling(*site, "dangling", shownAs(folder, "site/dangling"));
    EXPECT_EQ(dangling.view().kind, ObjectKind::Missing);
    EXPECT_TRUE(dangling.view().link.isLink);
}

TEST(LocalViewHolds, AHeldFileIsTheObjectThatWasLookedAt)
{
    TempFolder folder;
    writeFile(folder, "site/a.txt", "alpha");
    std::unique_ptr<HeldFolder> site = held(folder, "site");
    HeldFile file(*site, "a.txt", shownAs(folder, "site/a.txt"));
    EXPECT_EQ(file.view().kind, ObjectKind::File);
    EXPECT_FALSE(file.view().link.isLink);
    EXPECT_EQ(contentOf(file.path()), "alpha");
    // A missing file gives a HeldFile whose view says Missing, where HeldFolder::open would throw
    // NOT_FOUND.
    HeldFile missing(*site, "missing", shownAs(folder, "site/missing"));
    EXPECT_EQ(missing.view().kind, ObjectKind::Missing);
}

TEST(LocalViewHolds, AFolderSaysWhetherItTakesTwoNamesAsOne)
{
    TempFolder folder;
    writeFile(folder, "site/A.txt", "upper");
    std::unique_ptr<HeldFolder> site = held(folder, "site");
    // A name that reaches nothing is never taken for another; one that the folder finds
    // only under another entry's name is.
    EXPECT_FALSE(site->takesAsOne("A.txt", "b.txt"));
    // Whether case matters depends on the file system that holds the temporary folder, so it is
    // probed there and not assumed from the platform. The probe must come before a.txt is written
    // below, or it would find that file and always say true.
    bool caseBlind = std::filesystem::exists(folder.path("site/a.txt"));
    EXPECT_EQ(site->takesAsOne("A.txt", "a.txt"), caseBlind);
    if (!caseBlind) {
        // Now both spellings are entries of their own. The name a.txt reaches something, yet not
        // A.txt, so reaching an object is not enough to take two names as one. On a case-blind
        // system this write would only replace the content of A.txt.
        writeFile(folder, "site/a.txt", "lower");
        EXPECT_FALSE(site->takesAsOne("A.txt", "a.txt"));
    }
}

TEST(LocalViewHolds, TheListedLookSeesEachEntryAndTheNamesThatReachOne)
{
    TempFolder folder;
    writeFile(folder, "site/File.txt", "x");
    folder.makeDirectory("site/sub");
    std::unique_ptr<HeldFolder> site = held(folder, "site");
    EXPECT_EQ(site->lookListed("File.txt").kind, ObjectKind::File);
    EXPECT_EQ(site->lookListed("sub").kind, ObjectKind::Folder);
    EXPECT_EQ(site->lookListed("new.txt").kind, ObjectKind::Missing);
    // Only File.txt was written, so a hit for file.txt means that the folder matches names without
    // regard to case. The listed look must then report the file, although no entry is spelled that
    // way.
    bool caseBlind = std::filesystem::exists(folder.path("site/file.txt"));
    EXPECT_EQ(site->lookListed("file.txt").kind, caseBlind ? ObjectKind::File : ObjectKind::Missing);
}

TEST(LocalViewNames, MessagesNameHeldObjectsAsTheUserKnowsThem)
{
    TempFolder folder;
    writeFile(folder, "site/sub/x.txt", "x");
    // These names differ from the temporary folder's real path, so finding them in a message
    // proves that the text was replaced.
    ShownName user{"/the/user's/site", "file:///the/user's/site"};
    // Declared outside the inner block so that the same text can be tried again after the scope
    // has ended.
    std::string uriText, pathText;
    {
        // Names are put back while this object lives. It is declared before the holds and so
        // outlives them.
        ShownNamesScope names;
        ObjectView found;
        std::unique_ptr<HeldFolder> site = HeldFolder::open(folder.path("site"), user, false, found);
        ASSERT_TRUE(site);
        // No file "a b.txt" exists: a location is formed from the name alone. The space becomes
        // %20 in the URI and stays a space in the path text below, so both spellings have to be
        // recognised.
        uriText = "Path was: " + site->locationOf("a b.txt").ToString(false);
        pathText = "cannot open " + utf8Path(site->pathOf("a b.txt"));
        std::unique_ptr<HeldFolder> sub = site->enter("sub", ShownName{"/the/user's/site/sub", ""}, found);
        HeldFile file(*sub, "x.txt", ShownName{"/the/user's/site/sub/x.txt", "file:///the/user's/site/sub/x.txt"});
        std::string fileText = "Path was: " + file.location().ToString(false);
        // Whether a hold changes the path depends on the system, so the test asks the hold itself
        // which of the two results to expect.
        if (site->path() != folder.path("site")) {
            // Reached through a hold: the text is put back.
            EXPECT_EQ(shownText(uriText), "Path was: file:///the/user's/site/a%20b.txt");
            EXPECT_EQ(shownText(pathText), "cannot open /the/user's/site/a b.txt");
            EXPECT_EQ(shownText(fileText), "Path was: file:///the/user's/site/sub/x.txt");
        } else {
            // Reached by its own path, which is what the user named.
            EXPECT_EQ(shownText(uriText), uriText);
        }
        // Ends the hold on site while names is still alive, so its user name must be remembered by
        // the scope and not by the hold.
        site.reset();
        // A failure that leaves the walk after its holds ended is still shown so.
        KelmOstrel::OstrelException error(KelmOstrel::NOT_FOUND);
        error.message = pathText;
        // Rewrites the message inside the error, with the same result as shownText gives for that
        // text.
        showUserNames(error);
        EXPECT_EQ(error.message, shownText(pathText));
    }
    // Once the walk is over, nothing is put back.
    EXPECT_EQ(shownText(pathText), pathText);
}

} // namespace

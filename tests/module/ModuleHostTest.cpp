// Drives the built module end to end as a host does: loaded at run time, reached only
// through createNetChannel and the NetChannel interface, errors caught as OstrelException
// thrown inside the module.

#include "BlockingOutput.h"
#include "DirectCalls.h"
#include "ModuleLoader.h"
#include "support/CaughtError.h"
#include "support/Latch.h"
#include "support/RecordingListener.h"
#include "support/TempFolder.h"

#include <OstrelLAN/NetChannel.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

using KelmOstrel::ErrorCategory;
using KelmOstrel::NetChannel;
using KelmOstrel::OstrelException;
using KelmOstrel::PropertyList;
using OstrelTest::caughtError;
using OstrelTest::RecordingListener;
using OstrelTest::TempFolder;

namespace {

const char* const kSchemeRefused = "OstrelLAN only supports file: and empty scheme URIs";

// Each test gets its own folder and its own channel, so no connection or stored error carries
// over. The tests reach the channel through the pointer the module's factory returned, and the
// fixture owns that pointer.
class ModuleChannel : public ::testing::Test {
protected:
    // The first pair of parentheses fetches the module's exported factory, the second calls it.
    // The channel starts unconnected, so a test that needs a working directory must call
    // OpenConnection itself.
    ModuleChannel() : channel(OstrelTest::loadedCreateNetChannel()()) {}
    // Runs before `folder` is destroyed, so the channel goes first. A test that deletes the
    // channel itself must set the pointer to null, which makes this delete do nothing.
    ~ModuleChannel() override { delete channel; }

    void SetUp() override
    {
        folder.makeDirectory("sub/inner");
        folder.writeFile("file.txt", "some content");
    }

    // GetCWD throws without a connection and while another request is outstanding, so tests also
    // call this inside caughtError to probe the channel's state.
    Kelm::URI workingDirectory()
    {
        Kelm::URI directory;
        channel->GetCWD(directory);
        return directory;
    }
    // Unlike workingDirectory(), this answers without a connection and while a request is running,
    // so it can be used at any point of a test.
    std::string displayLocation()
    {
        std::string text;
        channel->GetDisplayLocation(text);
        return text;
    }
    // The folder's URI text followed by `relative`.
    std::string inFolder(const std::string& relative) const { return folder.uri().ToString(false) + relative; }

    TempFolder folder;
    NetChannel* channel;
};

TEST_F(ModuleChannel, NewChannelIsIdleUnconnectedAndNamedLAN)
{
    ASSERT_NE(channel, nullptr);
    std::string name, operation, first, second;
    channel->GetProtocolName(name);
    EXPECT_EQ(name, "LAN");
    EXPECT_EQ(displayLocation(), Kelm::URI().ToString(false));
    channel->GetCurrentOperation(operation, first, second);
    EXPECT_EQ(operation, "No Operation");
    // Both start at values other than the expected ones, so a GetProgress that left its outputs
    // alone would fail the checks.
    double done = 1, total = 1;
    channel->GetProgress(done, total);
    EXPECT_EQ(done, 0.0);
    EXPECT_EQ(total, -1.0);
    EXPECT_NO_THROW(channel->ThrowLastError());
}

TEST_F(ModuleChannel, OpenConnectionMakesTheFolderTheWorkingDirectoryWithATrailingSlash)
{
    Kelm::URI withoutSlash = Kelm::URI::FromLocalPath(TempFolder::utf8(folder.path()));
    // Guards the test's own premise: if the path already ended in a slash, the comparison below
    // would pass without the channel adding one.
    ASSERT_NE(withoutSlash.GetPath().back(), '/');

    channel->OpenConnection(withoutSlash);

    EXPECT_EQ(workingDirectory(), folder.uri());
    EXPECT_EQ(displayLocation(), folder.uri().ToString(false));
}

struct OpenConnectionRefusal {
    const char* behaviour;
    const char* location; // "{folder}" stands for the folder's URI text
    ErrorCategory category;
    const char* message;  // "{uri}" stands for the location's text
};

const OpenConnectionRefusal kOpenConnectionRefusals[] = {
    {"RelativeLocation", "sub/", KelmOstrel::INVALID_ARGUMENT, "Connect URL must be absolute"},
    {"WebLocation", "http://example.invalid/site/", KelmOstrel::INVALID_ARGUMENT, kSchemeRefused},
    {"MissingFolder", "{folder}missing/", KelmOstrel::NOT_FOUND, "Path was: {uri}"},
};

class OpenConnectionRefused : public ModuleChannel, public ::testing::WithParamInterface<OpenConnectionRefusal> {
};

TEST_P(OpenConnectionRefused, LeavesTheChannelUnconnected)
{
    const OpenConnectionRefusal& c = GetParam();
    // rfind from position 0 matches only a leading "{folder}", whose 8 characters are then cut
    // off: "{folder}missing/" becomes the folder's URI text followed by "missing/". The other rows
    // are used as written.
    std::string location = c.location;
    if (location.rfind("{folder}", 0) == 0)
        location = inFolder(location.substr(8));
    // Must follow the expansion of `location`, which replaces the 5 characters of "{uri}". For
    // MissingFolder the expected message is "Path was: " and then the full URI text, not the
    // placeholder form from the table.
    std::string message = c.message;
    if (message.find("{uri}") != std::string::npos)
        message.replace(message.find("{uri}"), 5, location);

    OstrelException e = caughtError([&] { channel->OpenConnection(Kelm::URI(location)); });
    EXPECT_EQ(e.category, c.category);
    EXPECT_EQ(e.message, message);
    EXPECT_EQ(e.uri.ToString(false), location);

    // These three checks rule out a half-made connection: no working directory, nothing on
    // display, and a later valid OpenConnection that is not turned away as ALREADY_CONNECTED.
    EXPECT_EQ(caughtError([&] { workingDirectory(); }).category, KelmOstrel::NOT_CONNECTED);
    EXPECT_EQ(displayLocation(), Kelm::URI().ToString(false));
    EXPECT_NO_THROW(channel->OpenConnection(folder.uri()));
}

INSTANTIATE_TEST_SUITE_P(Table, OpenConnectionRefused, ::testing::ValuesIn(kOpenConnectionRefusals),
                         [](const ::testing::TestParamInfo<OpenConnectionRefusal>& info) {
                             // GoogleTest makes this part of the test's name, so each `behaviour`
                             // must be unique in its table and hold only letters, digits and
                             // underscores.
                             return std::string(info.param.behaviour);
                         });

struct ChDirCase {
    const char* behaviour;
    const char* directory;   // relative to the folder, the connection's working directory
    const char* becomes;     // the new working directory relative to the folder; null: refused
    ErrorCategory category;  // when refused; UNKNOWN_ERROR: whatever the file system says
    const char* message;     // when refused; "{uri}" stands for the resolved location's text
};

// The rows show that a target must exist but need not be a directory. One trailing separator is
// dropped before the check, so "file.txt/" is looked up as "file.txt" and accepted, while
// "file.txt//" still ends in a separator and is refused. That last refusal names no category
// because it depends on the file system.
const ChDirCase kChDirCases[] = {
    {"RelativeFolderGetsATrailingSlash", "sub", "sub/", KelmOstrel::UNKNOWN_ERROR, ""},
    {"NestedFolder", "sub/inner/", "sub/inner/", KelmOstrel::UNKNOWN_ERROR, ""},
    {"DotSegmentsAreResolved", "sub/inner/..", "sub/", KelmOstrel::UNKNOWN_ERROR, ""},
    {"FileIsAcceptedAsADirectory", "file.txt", "file.txt/", KelmOstrel::UNKNOWN_ERROR, ""},
    {"OneTrailingSeparatorIsDropped", "file.txt/", "file.txt/", KelmOstrel::UNKNOWN_ERROR, ""},
    {"MissingTargetIsNotFound", "missing", nullptr, KelmOstrel::NOT_FOUND, "Path was: {uri}"},
    {"OnlyOneTrailingSeparatorIsDropped", "file.txt//", nullptr, KelmOstrel::UNKNOWN_ERROR, "Path was: {uri}"},
    {"QueryIsRefused", "sub?x", nullptr, KelmOstrel::INVALID_ARGUMENT,
     "LAN URIs cannot have query or fragment parts."},
};

class ChDirFromTheFolder : public ModuleChannel, public ::testing::WithParamInterface<ChDirCase> {
};

TEST_P(ChDirFromTheFolder, MovesOrLeavesTheWorkingDirectoryAlone)
{
    const ChDirCase& c = GetParam();
    channel->OpenConnection(folder.uri());

    // A null `becomes` selects the refusal checks below. Rows that succeed return here, so their
    // UNKNOWN_ERROR and empty message are never compared.
    if (c.becomes) {
        channel->ChDir(Kelm::URI(c.directory));
        EXPECT_EQ(workingDirectory().ToString(false), inFolder(c.becomes));
        return;
    }
    OstrelException e = caughtError([&] { channel->ChDir(Kelm::URI(c.directory)); });
    if (c.category != KelmOstrel::UNKNOWN_ERROR) {
        EXPECT_EQ(e.category, c.category) << KelmOstrel::errorCategoryName(e.category);
    }
    // The error names the resolved location as it was asked for, without the slash a successful
    // move would add: "missing" gives the folder's URI text followed by "missing", not "missing/".
    std::string message = c.message;
    if (message.find("{uri}") != std::string::npos)
        message.replace(message.find("{uri}"), 5, inFolder(c.directory));
    EXPECT_EQ(e.message, message);
    EXPECT_EQ(e.uri.ToString(false), inFolder(c.directory));
    EXPECT_EQ(workingDirectory(), folder.uri());
}

INSTANTIATE_TEST_SUITE_P(Table, ChDirFromTheFolder, ::testing::ValuesIn(kChDirCases),
                         [](const ::testing::TestParamInfo<ChDirCase>& info) {
                             return std::string(info.param.behaviour);
                         });

TEST_F(ModuleChannel, RelativeChDirIsTakenFromTheCurrentWorkingDirectory)
{
    channel->OpenConnection(folder.uri());
    channel->ChDir(Kelm::URI("sub"));
    // Works only because the first move stored "sub/" with its slash. Against a base ending in
    // "sub", URI resolution would replace that last segment and look for "inner" directly in the
    // folder. The ".." below then turns "sub/inner/" into "sub/".
    channel->ChDir(Kelm::URI("inner"));
    EXPECT_EQ(workingDirectory().ToString(false), inFolder("sub/inner/"));
    channel->ChDir(Kelm::URI(".."));
    EXPECT_EQ(workingDirectory().ToString(false), inFolder("sub/"));
}

// A root ("/" on POSIX systems, "C:\" on Windows) is a working directory like any other folder.
TEST_F(ModuleChannel, RootOfTheFileSystemCanBeTheWorkingDirectory)
{
    const Kelm::URI root = Kelm::URI::FromLocalPath(TempFolder::utf8(folder.path().root_path()));
    // A root already ends in a slash, so the equality below also fails if the channel adds a
    // second one.
    ASSERT_EQ(root.GetPath().back(), '/');

    channel->OpenConnection(root);
    EXPECT_EQ(workingDirectory(), root);
}

TEST_F(ModuleChannel, MissingTargetErrorCarriesTheSystemsCodeAndText)
{
    channel->OpenConnection(folder.uri());
    OstrelException e = caughtError([&] { channel->ChDir(Kelm::URI("missing")); });
    EXPECT_EQ(e.category, KelmOstrel::NOT_FOUND);
    EXPECT_NE(e.systemErrorCode, 0);
    EXPECT_EQ(e.protocolErrorCode, e.systemErrorCode);
    // The wording belongs to the system, so only its presence is checked.
    EXPECT_FALSE(e.systemMessage.empty());
    // The stored copy is the same error.
    OstrelException stored = caughtError([&] { channel->ThrowLastError(); });
    EXPECT_EQ(stored.category, KelmOstrel::NOT_FOUND);
    EXPECT_EQ(stored.message, e.message);
}

class ModuleChannelWithCredentials : public ModuleChannel {
protected:
    void SetUp() override
    {
        // The base version is hidden by this override and must be called explicitly, or the folder
        // would lack "sub" and "file.txt".
        ModuleChannel::SetUp();
        withCredentials = folder.uri();
        withCredentials.SetUsername("alice");
        withCredentials.SetPassword("s3cret");
        channel->OpenConnection(withCredentials);
    }
    Kelm::URI withCredentials;
};

TEST_F(ModuleChannelWithCredentials, DisplayLocationNeverShowsThem)
{
    EXPECT_EQ(displayLocation(), folder.uri().ToString(false));
    // They stay in the working directory itself.
    EXPECT_EQ(workingDirectory(), withCredentials);

    channel->CloseConnection();
    EXPECT_EQ(displayLocation(), folder.uri().ToString(false)) << "the last directory stays on show";
}

TEST_F(ModuleChannelWithCredentials, ErrorsNeverShowThem)
{
    // Four different reasons to fail: a name that does not exist, one longer than the 255
    // characters common file systems allow, one with a percent-encoded zero byte, and a query. A
    // refused ChDir keeps the connection, so one channel serves all four.
    const std::string references[] = {"missing", std::string(300, 'a'), "a%00b", "sub?x"};
    for (const std::string& reference : references) {
        SCOPED_TRACE(reference);
        OstrelException e = caughtError([&] { channel->ChDir(Kelm::URI(reference)); });
        EXPECT_EQ(e.uri.GetUsername(), "");
        EXPECT_EQ(e.uri.GetPassword(), "");
        EXPECT_EQ(e.uri.ToString(false).find("s3cret"), std::string::npos);
        EXPECT_EQ(e.message.find("s3cret"), std::string::npos);
        EXPECT_EQ(e.message.find("alice"), std::string::npos);
    }
}

TEST_F(ModuleChannel, GetPropertiesEmptiesTheCallersListWithoutAConnection)
{
    // Filled beforehand, so a call that merely added nothing would be caught.
    PropertyList properties{{"left", "over"}, {"another", "pair"}};
    channel->GetProperties(properties);
    EXPECT_TRUE(properties.empty());
}

TEST_F(ModuleChannel, SetPropertiesAcceptsAnyListAndKeepsNothing)
{
    RecordingListener listener;
    const std::vector<PropertyList> lists{PropertyList{}, PropertyList{{"name", "value"}}};
    for (const PropertyList& list : lists)
        channel->SetProperties(list, &listener);
    // Two calls with two events each. Neither call asks to run asynchronously, so the events can
    // be read here without waiting for a final one.
    EXPECT_EQ(listener.eventKinds(), (std::vector<int>{KelmOstrel::ChannelEventStarted, KelmOstrel::ChannelEventSucceeded,
                                                       KelmOstrel::ChannelEventStarted,
                                                       KelmOstrel::ChannelEventSucceeded}));
    PropertyList properties{{"left", "over"}};
    channel->GetProperties(properties);
    EXPECT_TRUE(properties.empty());
}

TEST_F(ModuleChannel, RequestsNeedingAConnectionAreRefusedBeforeOne)
{
    EXPECT_EQ(caughtError([&] { workingDirectory(); }).category, KelmOstrel::NOT_CONNECTED);
    // The target is absolute and exists, so the refusal comes from the missing connection and not
    // from having nothing to resolve against.
    EXPECT_EQ(caughtError([&] { channel->ChDir(folder.uri()); }).category, KelmOstrel::NOT_CONNECTED);
    EXPECT_NO_THROW(channel->CloseConnection());
}

// Binaries must not depend on where they were built: the engine names its own source file
// relative to the source tree.
TEST_F(ModuleChannel, EngineFailureNamesItsSourceFileRelativeToTheSourceTree)
{
    OstrelException e = caughtError([&] { workingDirectory(); });
    EXPECT_EQ(e.category, KelmOstrel::NOT_CONNECTED);
    ASSERT_NE(e.sourceFile, nullptr);
    // Compares the characters, since the pointer comes from the module and cannot equal one in
    // this executable.
    EXPECT_STREQ(e.sourceFile, "private/include/private/RequestProcessor.h");
    EXPECT_GT(e.sourceLine, 0);
}

TEST_F(ModuleChannel, SecondOpenConnectionIsRefusedUntilTheFirstIsClosed)
{
    channel->OpenConnection(folder.uri());
    // A different folder is used on purpose: with the same one, the next check could not tell a
    // refused open from one that moved the working directory.
    EXPECT_EQ(caughtError([&] { channel->OpenConnection(folder.uri("sub")); }).category,
              KelmOstrel::ALREADY_CONNECTED);
    EXPECT_EQ(workingDirectory(), folder.uri());

    channel->CloseConnection();
    channel->OpenConnection(folder.uri("sub"));
    EXPECT_EQ(workingDirectory().ToString(false), inFolder("sub/"));
}

TEST_F(ModuleChannel, RequestsAreBusyWhileOneIsOutstanding)
{
    channel->OpenConnection(folder.uri());
    RecordingListener listener;
    OstrelTest::BlockingOutput destination;
    channel->GetData(Kelm::URI("file.txt"), destination, &listener, true);
    // From here until `release` opens, the worker is held inside the write, so the request is
    // certain to be outstanding during the checks below.
    ASSERT_TRUE(destination.entered.wait());

    std::string operation, first, second;
    channel->GetCurrentOperation(operation, first, second);
    EXPECT_EQ(operation, "GetData");
    EXPECT_EQ(first, "file.txt");
    PropertyList properties;
    EXPECT_EQ(caughtError([&] { channel->GetProperties(properties); }).category, KelmOstrel::BUSY);
    // Even an asynchronous request is refused at the call itself; it is not queued behind the
    // running one.
    EXPECT_EQ(caughtError([&] { channel->SetProperties(properties, nullptr, true); }).category, KelmOstrel::BUSY);
    EXPECT_EQ(caughtError([&] { workingDirectory(); }).category, KelmOstrel::BUSY);

    // Must come before the wait, as the transfer cannot finish while its write is held. The final
    // notification must then arrive before `listener` and `destination` go out of scope.
    destination.release.open();
    ASSERT_TRUE(listener.waitForFinal());
    EXPECT_EQ(listener.eventKinds().back(), KelmOstrel::ChannelEventSucceeded);
}

// A host stream whose first write runs `onFirstWrite`, on the worker, inside the transfer.
class CallingOutput : public std::ostream {
public:
    // The base is constructed before `buffer` and only takes its address; nothing is written until
    // both exist.
    explicit CallingOutput(std::function<void()> onFirstWrite) : std::ostream(&buffer), buffer(std::move(onFirstWrite))
    {
    }

private:
    class Buffer : public std::streambuf {
    public:
        explicit Buffer(std::function<void()> onFirstWrite) : onFirstWrite(std::move(onFirstWrite)) {}

    protected:
        // Accepts and discards the whole block, so the transfer sees a normal write: the 12 bytes
        // of "some content" return 12. Only block writes come this way, as overflow is not
        // overridden.
        std::streamsize xsputn(const char*, std::streamsize count) override
        {
            // The member is emptied before the function runs, so neither a later write nor one
            // made from inside the callback can run it again.
            if (onFirstWrite)
                std::exchange(onFirstWrite, nullptr)();
            return count;
        }

    private:
        std::function<void()> onFirstWrite;
    };

    Buffer buffer;
};

// The worker runs the host's stream code without holding the channel's lock, and must not
// wait for it there: the four operations that need the lock are BUSY, the others answer.
TEST_F(ModuleChannel, DirectOperationsFromTheHostsStreamCodeAreBusyWhereTheyNeedTheLock)
{
    channel->OpenConnection(folder.uri());
    std::vector<std::pair<std::string, std::string>> outcomes;
    CallingOutput destination([&] {
        for (const OstrelTest::DirectCall& direct : OstrelTest::kDirectCalls) {
            // Caught per call, so one BUSY does not stop the remaining calls and no exception
            // leaves through the stream.
            try {
                direct.call(*channel);
                outcomes.emplace_back(direct.name, "answered");
            } catch (const OstrelException& e) {
                outcomes.emplace_back(direct.name, KelmOstrel::errorCategoryName(e.category));
            }
        }
    });
    // Returns only when the transfer has ended, so `outcomes`, filled on the worker, can be read
    // afterwards without a lock.
    channel->GetData(Kelm::URI("file.txt"), destination);
    EXPECT_EQ(outcomes, (std::vector<std::pair<std::string, std::string>>{{"Abort", "BUSY"},
                                                                          {"ThrowLastError", "answered"},
                                                                          {"GetDisplayLocation", "answered"},
                                                                          {"GetProtocolName", "answered"},
                                                                          {"GetCurrentOperation", "BUSY"},
                                                                          {"GetProgress", "BUSY"},
                                                                          {"GetStatusMessage", "BUSY"}}));
}

TEST_F(ModuleChannel, WaitingCallFromAFinalNotificationIsAnInvalidArgument)
{
    RecordingListener listener;
    OstrelTest::Latch answered;
    // Differs from the expected category, so a nested call that did not throw would fail the test.
    ErrorCategory refusal = KelmOstrel::UNKNOWN_ERROR;
    PropertyList inner;
    listener.onNotify = [&](NetChannel* notifying, int event) {
        if (event != KelmOstrel::ChannelEventSucceeded)
            return;
        try {
            // Asks to wait for its result from within the notification of the request that is just
            // ending.
            notifying->GetProperties(inner);
        } catch (const OstrelException& e) {
            refusal = e.category;
        }
        // Opened after `refusal` is set, so the test's thread reads the finished value once its
        // wait returns.
        answered.open();
    };
    PropertyList properties;
    channel->GetProperties(properties, &listener, true);
    ASSERT_TRUE(answered.wait());
    ASSERT_TRUE(listener.waitForFinal());
    EXPECT_EQ(refusal, KelmOstrel::INVALID_ARGUMENT);
}

TEST_F(ModuleChannel, AbortEndsARunningRequestAsAborted)
{
    channel->OpenConnection(folder.uri());
    RecordingListener listener;
    OstrelTest::BlockingOutput destination;
    channel->GetData(Kelm::URI("file.txt"), destination, &listener, true);
    ASSERT_TRUE(destination.entered.wait());

    // Abort comes before the release: in the other order this small file could be copied
    // completely and the request could succeed.
    channel->Abort();
    destination.release.open();

    ASSERT_TRUE(listener.waitForFinal());
    EXPECT_EQ(listener.eventKinds().back(), KelmOstrel::ChannelEventFailed);
    EXPECT_EQ(caughtError([&] { channel->ThrowLastError(); }).category, KelmOstrel::ABORTED);
}

TEST_F(ModuleChannel, DeletingTheChannelDuringARequestStillEndsItWithAFinalNotification)
{
    channel->OpenConnection(folder.uri());
    RecordingListener listener;
    OstrelTest::BlockingOutput destination;
    channel->GetData(Kelm::URI("file.txt"), destination, &listener, true);
    ASSERT_TRUE(destination.entered.wait());

    delete channel; // returns without waiting for the worker
    // Keeps the fixture's destructor from deleting the channel a second time.
    channel = nullptr;
    // Opened only after the delete has returned; a delete that waited for the worker would hang
    // above, since the worker is still held in its write.
    destination.release.open();

    ASSERT_TRUE(listener.waitForFinal());
    EXPECT_EQ(listener.eventKinds().back(), KelmOstrel::ChannelEventFailed);
}

// GetDisplayLocation runs on the host's thread while the worker moves the working
// directory; under the thread sanitizer any unguarded access shows here.
TEST_F(ModuleChannel, DisplayLocationIsSafeWhileTheWorkingDirectoryMoves)
{
    channel->OpenConnection(folder.uri());
    const std::string places[] = {inFolder(""), inFolder("sub/")};
    for (int round = 0; round < 20; ++round) {
        RecordingListener listener;
        // Alternates the target: round 0 moves to places[1], round 1 back to places[0]. The last
        // round, 19, gives index 0, which is why the final check expects the folder itself; an odd
        // number of rounds would end in "sub/".
        channel->ChDir(Kelm::URI(places[(round + 1) % 2]), &listener, true);
        const auto deadline = std::chrono::steady_clock::now() + OstrelTest::kTestTimeout;
        // Reads at least once even if the move is already over, then polls with a zero timeout.
        // Either the old or the new location is right at any moment; any other text is a mixture
        // of both. The deadline ends the loop if no final notification comes.
        do {
            const std::string shown = displayLocation();
            ASSERT_TRUE(shown == places[0] || shown == places[1]) << shown;
        } while (!listener.waitForFinal(1, std::chrono::milliseconds(0)) && std::chrono::steady_clock::now() < deadline);
        // Each round's listener must outlive its request, and the next ChDir would be BUSY if this
        // one were still outstanding.
        ASSERT_TRUE(listener.waitForFinal());
        EXPECT_EQ(listener.eventKinds().back(), KelmOstrel::ChannelEventSucceeded);
    }
    EXPECT_EQ(displayLocation(), places[0]);
}

} // namespace

// Each request kind: its name, what it holds and how it replays and describes itself.

#include "EngineFixture.h"
#include "RequestKindTable.h"

#include "private/Request.h"

using namespace KelmOstrel;
using namespace OstrelTest;

namespace {

// Runs requests through a channel backed by a scripted processor, checking what each kind shows as
// the current operation, when its inputs are copied and where its outputs land. The channel tests
// use the public calls, then compare the caller's variables or the text left in `received`. Calls
// ending in `false` are done when they return, so results are read at once; those ending in `true`
// are awaited through a listener. The last test needs no channel and checks the connection rules
// on bare requests.
class RequestKindsTest : public EngineFixture {
protected:
    // Every test starts on an open connection, since the fixture is built anew for each one.
    RequestKindsTest() { connect(); }
};

TEST_F(RequestKindsTest, CurrentOperationShowsTheKindsNameAndLocationsWithoutCredentials)
{
    for (const RequestKindCase& kind : allRequestKinds()) {
        // The fixture has already connected, so the channel is closed first to let this kind open
        // it.
        if (kind.name == std::string("OpenConnection"))
            channel->CloseConnection(nullptr, false);
        std::string operation, first, second;
        RecordingListener describing;
        // The operation is read from inside the started notification, while the request is
        // current. The strings are new for each kind, so a missing notification leaves them empty
        // and fails the name check.
        describing.onNotify = [&](NetChannel* c, int event) {
            if (event == ChannelEventStarted)
                c->GetCurrentOperation(operation, first, second);
        };
        CallerOutputs outputs;
        kind.call(*channel, outputs, &describing, false);
        EXPECT_EQ(operation, kind.name);
        EXPECT_EQ(first, kind.firstShown) << kind.name;
        EXPECT_EQ(second, kind.secondShown) << kind.name;
        // Later kinds in the table would otherwise run on a closed channel.
        if (kind.name == std::string("CloseConnection"))
            connect();
    }
}

TEST_F(RequestKindsTest, InputsAreCopiedAtTheCall)
{
    // Each call's inputs are changed and destroyed while its request is held in the operation.
    const std::pair<std::function<void(NetChannelListener*)>, std::string> calls[] = {
        {[&](NetChannelListener* l) {
             Kelm::URI target("file:///site/original");
             channel->MkDir(target, l, true);
             target = Kelm::URI("file:///site/changed");
         },
         Kelm::URI("file:///site/original").ToString(false)},
        {[&](NetChannelListener* l) {
             PropertyList properties{{"a", "1"}, {"b", "2"}};
             channel->SetProperties(properties, l, true);
             properties.clear();
         },
         "a=1;b=2;"},
    };
    for (const auto& call : calls) {
        Latch running, release;
        // Holding the request here keeps it unfinished until the caller's objects have been
        // changed and have gone out of scope.
        processor->script = [&](ScriptedProcessor&, const std::string&) {
            running.open();
            holdUntil(release);
        };
        RecordingListener finished;
        call.first(&finished);
        ASSERT_TRUE(running.wait());
        release.open();
        // The wait must come before `received` is read, and before the latches and listener that
        // the request uses are destroyed.
        ASSERT_TRUE(finished.waitForFinal());
        EXPECT_EQ(processor->received, call.second);
    }
}

TEST_F(RequestKindsTest, OutputsAndStreamsAreUsedInPlace)
{
    CallerOutputs o;
    const Kelm::URI target("file:///site/a");
    channel->FileNameExists(target, o.flag, nullptr, false);
    EXPECT_TRUE(o.flag);
    // Reset so that a true value can only come from IsDirectory.
    o.flag = false;
    channel->IsDirectory(target, o.flag, nullptr, false);
    EXPECT_TRUE(o.flag);
    channel->GetFileSize(target, o.size, nullptr, false);
    EXPECT_EQ(o.size, 4242u);
    channel->GetTimeStamp(target, o.created, o.modified, o.accessed, nullptr, false);
    // Three different stamps, so outputs filled in the wrong order would show.
    EXPECT_EQ(o.created, Kelm::TimeStamp(1));
    EXPECT_EQ(o.modified, Kelm::TimeStamp(2));
    EXPECT_EQ(o.accessed, Kelm::TimeStamp(3));
    channel->GetCWD(o.directory, nullptr, false);
    EXPECT_EQ(o.directory, Kelm::URI("file:///scripted/"));
    // One entry is there beforehand: the listing must keep it and put its own at index 1.
    o.entries.resize(1);
    channel->GetDirListing(target, o.entries, 1, nullptr, false);
    ASSERT_EQ(o.entries.size(), 2u); // appended
    EXPECT_EQ(o.entries[1].name, Kelm::URI("entry"));
    EXPECT_EQ(processor->received, target.ToString(false) + " 1");
    channel->GetProperties(o.properties, nullptr, false);
    EXPECT_EQ(o.properties, (PropertyList{{"kind", "scripted"}}));
    channel->GetData(target, o.written, nullptr, false);
    EXPECT_EQ(o.written.str(), "payload");
    channel->PutData(o.toRead, target, true, nullptr, false);
    EXPECT_EQ(processor->received, target.ToString(false) + " exclusive streamed");
    channel->ChMod(target, 0755, nullptr, false);
    // The mode is compared in decimal: octal 0755 gives "493".
    EXPECT_EQ(processor->received, target.ToString(false) + " " + std::to_string(0755));
}

// A minimal kind for the name rules alone.
class NamedRequest : public Request<LANNetChannel> {
public:
    explicit NamedRequest(const char* name) : Request<LANNetChannel>(nullptr, false, name) {}
    void Execute(LANNetChannel&) override {}
    void Describe(std::string&, std::string&, std::string&) const override {}
};

TEST(RequestNameTest, ConnectionRulesCompareWholeNames)
{
    // "OpenConnectionX" and "OpenConnectio" are one character too long and too short, so a prefix
    // match in either direction would fail. Names outside the four exempt ones, even the empty
    // one, require a connection.
    const struct {
        const char* name;
        bool requiresConnection;
        bool opensConnection;
    } cases[] = {
        {"OpenConnection", false, true},    {"CloseConnection", false, false}, {"GetProperties", false, false},
        {"SetProperties", false, false},    {"OpenConnectionX", true, false},  {"OpenConnectio", true, false},
        {"GetData", true, false},           {"", true, false},
    };
    for (const auto& c : cases) {
        NamedRequest request(c.name);
        EXPECT_EQ(request.RequiresConnection(), c.requiresConnection) << c.name;
        EXPECT_EQ(request.OpensConnection(), c.opensConnection) << c.name;
    }
}

} // namespace

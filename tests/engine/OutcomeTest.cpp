// What a request's failure becomes once it leaves the operation.

#include "EngineFixture.h"

#include "contract/RaiseError.h"

#include <new>
#include <stdexcept>
#include <string>
#include <utility>

using namespace KelmOstrel;
using namespace OstrelTest;

namespace {

class OutcomeTest : public EngineFixture {
protected:
    OutcomeTest() { connect(); }

    OstrelException outcomeOf(std::function<void()> failure)
    {
        processor->script = [failure](ScriptedProcessor&, const std::string&) { failure(); };
        return caughtError([&] { channel->MkDir(Kelm::URI("file:///site/a"), nullptr, false); });
    }
};

TEST_F(OutcomeTest, OutOfMemoryEndsWithOutOfResourcesAndItsText)
{
    OstrelException error = outcomeOf([] { throw std::bad_alloc(); });
    EXPECT_EQ(error.category, OUT_OF_RESOURCES);
    EXPECT_EQ(error.systemMessage, std::bad_alloc().what());
    EXPECT_EQ(caughtError([&] { channel->ThrowLastError(); }).category, OUT_OF_RESOURCES);
}

TEST_F(OutcomeTest, AnyOtherForeignExceptionEndsWithUnknownErrorAndNoText)
{
    const std::pair<const char*, std::function<void()>> failures[] = {
        {"runtime_error", [] { throw std::runtime_error("lost"); }},
        {"out_of_range", [] { throw std::out_of_range("index"); }},
        {"int", [] { throw 7; }},
    };
    for (const auto& failure : failures) {
        OstrelException error = outcomeOf(failure.second);
        EXPECT_EQ(error.category, UNKNOWN_ERROR) << failure.first;
        EXPECT_EQ(error.systemMessage, "") << failure.first;
        EXPECT_EQ(error.message, "") << failure.first;
    }
}

// What the worker makes of a foreign exception is a failure of the engine's own and names
// where it was made; an operation's own failure names nothing.
TEST_F(OutcomeTest, OnlyTheEnginesOwnRecordsNameTheirSourceFile)
{
    const std::pair<const char*, std::function<void()>> foreign[] = {
        {"bad_alloc", [] { throw std::bad_alloc(); }},
        {"runtime_error", [] { throw std::runtime_error("lost"); }},
    };
    for (const auto& failure : foreign) {
        OstrelException error = outcomeOf(failure.second);
        ASSERT_NE(error.sourceFile, nullptr) << failure.first;
        EXPECT_NE(std::string(error.sourceFile).find("RequestProcessor.h"), std::string::npos) << error.sourceFile;
        EXPECT_GT(error.sourceLine, 0) << failure.first;
    }
    OstrelException own = outcomeOf([] { raiseWin32Error(5, Kelm::URI("file:///site/a"), "", kNoCategoryOverride); });
    EXPECT_EQ(own.sourceFile, nullptr);
    EXPECT_EQ(own.sourceLine, 0);
}

TEST_F(OutcomeTest, OperationsOwnErrorReachesTheWaitingCallerUnchanged)
{
    OstrelException error = outcomeOf([] { raiseWin32Error(5, Kelm::URI("file:///site/a"), "", kNoCategoryOverride); });
    EXPECT_EQ(error.category, PERMISSION_DENIED);
    EXPECT_EQ(error.protocolErrorCode, 5);
    EXPECT_EQ(error.message, "Path was: " + Kelm::URI("file:///site/a").ToString(false));
}

TEST_F(OutcomeTest, StoredErrorsCarryNoCredentials)
{
    const Kelm::URI withSecrets("file://alice:s3cret@server/share/a");
    const std::function<void()> raises[] = {
        [&] { raiseWin32Error(2, withSecrets, "", kNoCategoryOverride); },
        // An operation that builds its record itself is covered too.
        [&] {
            OstrelException error(INVALID_PATH);
            error.uri = withSecrets;
            throw error;
        },
    };
    for (const auto& raise : raises) {
        OstrelException error = outcomeOf(raise);
        EXPECT_EQ(error.uri.GetUsername(), "");
        EXPECT_EQ(error.uri.GetPassword(), "");
        EXPECT_EQ(error.uri.ToString(false), Kelm::URI("file://server/share/a").ToString(false));
        EXPECT_EQ(error.message.find("s3cret"), std::string::npos) << error.message;
    }
}

} // namespace

// The records that the raise helpers build: which fields they fill and with what.

#include "support/CaughtError.h"
#include "contract/RaiseError.h"

#include <OstrelLAN/ErrorCategory.h>
#include <OstrelLAN/OstrelException.h>
#include <Kelm/URI.h>
#include <platform/Win32Api.h>

#include <gtest/gtest.h>

#include <string>

using namespace KelmOstrel;
using OstrelTest::caughtError;

namespace {

// What the system itself says for a code, read the way the channel reads it.
std::string systemText(DWORD code)
{
    LPSTR buffer = nullptr;
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                                      FORMAT_MESSAGE_ALLOCATE_BUFFER,
                                  nullptr, code, 0, reinterpret_cast<LPSTR>(&buffer), 0, nullptr);
    std::string text = length ? std::string(buffer, length) : std::string();
    if (buffer)
        LocalFree(buffer);
    return text;
}

const Kelm::URI kLocation("file:///some/folder/file.txt");

TEST(RaiseErrorTest, DefaultRecordHasAnEmptyNameAndNoSource)
{
    OstrelException error(UNKNOWN_ERROR);
    ASSERT_NE(error.errorName, nullptr);
    EXPECT_STREQ(error.errorName, "");
    EXPECT_EQ(error.sourceFile, nullptr);
    EXPECT_EQ(error.sourceLine, 0);
    EXPECT_TRUE(error.uri.IsEmpty());
    EXPECT_EQ(error.extraCode, 0);
    EXPECT_EQ(error.protocolErrorCode, 0);
    EXPECT_EQ(error.systemErrorCode, 0);
    EXPECT_TRUE(error.systemMessage.empty());
    EXPECT_TRUE(error.message.empty());
}

TEST(RaiseErrorTest, RaiseErrorCarriesCategoryLocationAndMessageOnly)
{
    OstrelException error = caughtError([] { raiseError(STREAM_ERROR, kLocation, "the stream failed"); });
    EXPECT_EQ(error.category, STREAM_ERROR);
    EXPECT_STREQ(error.errorName, "");
    EXPECT_EQ(error.uri, kLocation);
    EXPECT_EQ(error.message, "the stream failed");
    EXPECT_TRUE(error.systemMessage.empty());
    EXPECT_EQ(error.protocolErrorCode, 0);
    EXPECT_EQ(error.systemErrorCode, 0);
    EXPECT_EQ(error.sourceFile, nullptr);
}

TEST(RaiseErrorTest, Win32ErrorCarriesBothCodesTheSystemTextAndThePath)
{
    OstrelException error = caughtError([] { raiseWin32Error(2, kLocation, "", kNoCategoryOverride); });
    EXPECT_EQ(error.category, NOT_FOUND);
    EXPECT_STREQ(error.errorName, "");
    EXPECT_EQ(error.uri, kLocation);
    EXPECT_EQ(error.protocolErrorCode, 2);
    EXPECT_EQ(error.systemErrorCode, 2);
    EXPECT_FALSE(error.systemMessage.empty());
    // Unchanged, trailing line break and all.
    EXPECT_EQ(error.systemMessage, systemText(2));
    EXPECT_EQ(error.message, "Path was: " + kLocation.ToString(false));
    EXPECT_EQ(error.sourceFile, nullptr);
}

TEST(RaiseErrorTest, Win32ErrorKeepsAGivenMessageUnchanged)
{
    const std::string message = "Renaming file:///a to file:///b";
    OstrelException error = caughtError([&] { raiseWin32Error(5, kLocation, message, kNoCategoryOverride); });
    EXPECT_EQ(error.category, PERMISSION_DENIED);
    EXPECT_EQ(error.message, message);
}

TEST(RaiseErrorTest, OverrideWinsOverTheMap)
{
    OstrelException error = caughtError([] { raiseWin32Error(5, kLocation, "", NOT_A_FILE); });
    EXPECT_EQ(error.category, NOT_A_FILE);
    EXPECT_STREQ(error.errorName, "");
    EXPECT_EQ(error.protocolErrorCode, 5);
    EXPECT_EQ(error.systemErrorCode, 5);
}

TEST(RaiseErrorTest, CodeWithoutSystemTextLeavesItEmpty)
{
    const unsigned long unassigned = 0x2FFFFFFF;
    if (!systemText(static_cast<DWORD>(unassigned)).empty())
        GTEST_SKIP() << "this system has a text even for code " << unassigned;
    OstrelException error = caughtError([&] { raiseWin32Error(unassigned, kLocation, "", kNoCategoryOverride); });
    EXPECT_EQ(error.category, UNKNOWN_ERROR);
    EXPECT_TRUE(error.systemMessage.empty());
    EXPECT_EQ(error.message, "Path was: " + kLocation.ToString(false));
}

// A user name or password inside a location never comes back in a record.
TEST(RaiseErrorTest, CredentialsNeverAppearInARecord)
{
    const Kelm::URI withSecrets("file://alice:s3cret@server/share/file.txt");
    const OstrelException records[] = {
        caughtError([&] { raiseError(NOT_FOUND, withSecrets, ""); }),
        caughtError([&] { raiseWin32Error(2, withSecrets, "", kNoCategoryOverride); }),
    };
    for (const OstrelException& error : records) {
        EXPECT_EQ(error.uri.GetUsername(), "");
        EXPECT_EQ(error.uri.GetPassword(), "");
        EXPECT_EQ(error.uri.GetHost(), "server");
        EXPECT_EQ(error.uri.GetPath(), "/share/file.txt");
        EXPECT_EQ(error.uri.ToString(false).find("s3cret"), std::string::npos);
        EXPECT_EQ(error.message.find("s3cret"), std::string::npos) << error.message;
        EXPECT_EQ(error.message.find("alice"), std::string::npos) << error.message;
    }
}

TEST(RaiseErrorTest, WithoutCredentialsKeepsEverythingElse)
{
    const Kelm::URI shown = withoutCredentials(Kelm::URI("file://bob:pw@host:99/a/b?q#f"));
    EXPECT_EQ(shown, Kelm::URI("file://host:99/a/b?q#f"));
}

} // namespace

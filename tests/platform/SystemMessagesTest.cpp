// FormatMessageA texts, LocalFree, and the per-thread last error.
#include "Win32LayerFixture.h"

#include "support/Latch.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace OstrelTest {
namespace {

// FORMAT_MESSAGE_IGNORE_INSERTS leaves placeholders such as %1 as they stand, which is needed
// because no arguments are passed for them. With FORMAT_MESSAGE_ALLOCATE_BUFFER the call allocates
// the text itself, and the caller has to release it with LocalFree.
constexpr DWORD kSystemMessageFlags =
    FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER;

struct FormattedMessage {
    DWORD length = 0;
    DWORD lastError = 0;
    std::string text;
};

FormattedMessage formatMessage(DWORD code)
{
    FormattedMessage result;
    LPSTR buffer = nullptr;
    // Because the call allocates, its buffer parameter is really the address of a pointer to fill,
    // hence the cast; the size of 0 is then only a minimum for the allocation.
    result.length = FormatMessageA(kSystemMessageFlags, nullptr, code, 0, reinterpret_cast<LPSTR>(&buffer), 0, nullptr);
    // Read at once, before LocalFree or a string allocation can change it. It means something only
    // when the length is 0, since a call that succeeds need not reset the code.
    result.lastError = GetLastError();
    // On failure there is no buffer to copy or free, so the text stays empty.
    if (result.length != 0) {
        result.text.assign(buffer, result.length);
        // LocalFree returns null when it has freed the memory and the handle itself when it has
        // not.
        EXPECT_EQ(LocalFree(buffer), nullptr);
    }
    return result;
}

// On a thread of its own, so that no earlier failure of this thread colours the text.
FormattedMessage formatMessageOnAFreshThread(DWORD code)
{
    FormattedMessage result;
    // The lambda writes to a local of this function, so the join must come before the return; it
    // also makes the write visible here.
    std::thread([&] { result = formatMessage(code); }).join();
    return result;
}

struct MessageCase {
    DWORD code;
    const char* text;
};

const MessageCase kMessageCases[] = {
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified.\r\n"},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified.\r\n"},
    {ERROR_ACCESS_DENIED, "Access is denied.\r\n"},
    {ERROR_FILE_EXISTS, "The file exists.\r\n"},
    {ERROR_DISK_FULL, "There is not enough space on the disk.\r\n"},
    {ERROR_DIR_NOT_EMPTY, "The directory is not empty.\r\n"},
    {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists.\r\n"},
    {ERROR_DIRECTORY, "The directory name is invalid.\r\n"},
};

class SystemMessageTest : public ::testing::TestWithParam<MessageCase> {};

TEST_P(SystemMessageTest, KnownCodeGivesTheSystemsTextWithALineBreak)
{
    const FormattedMessage message = formatMessageOnAFreshThread(GetParam().code);
    // Stops the test before the next line: with fewer than two characters, size() - 2 would wrap
    // round and substr would throw. A bare line break without words fails here too.
    ASSERT_GT(message.text.size(), 2u);
    EXPECT_EQ(message.text.substr(message.text.size() - 2), "\r\n");
    EXPECT_EQ(message.length, message.text.size());
    // The checks above hold for Wine as well, so they come before the skip; only the exact wording
    // is left out there.
    if (runningUnderWine())
        GTEST_SKIP() << "Wine words its system messages in its own, shorter way";
    EXPECT_EQ(message.text, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Codes, SystemMessageTest, ::testing::ValuesIn(kMessageCases));

TEST(SystemMessagesTest, EveryCodeTheCallsGiveHasAText)
{
    const DWORD codes[] = {ERROR_INVALID_NAME,  ERROR_FILENAME_EXCED_RANGE, ERROR_NOT_SAME_DEVICE,
                           ERROR_WRITE_PROTECT, ERROR_NO_MORE_FILES,        ERROR_INVALID_HANDLE,
                           ERROR_INVALID_PARAMETER, ERROR_SHARING_VIOLATION, ERROR_HANDLE_EOF};
    for (DWORD code : codes) {
        const FormattedMessage message = formatMessageOnAFreshThread(code);
        ASSERT_GT(message.text.size(), 2u) << code;
        EXPECT_EQ(message.text.substr(message.text.size() - 2), "\r\n") << code;
    }
}

TEST(SystemMessagesTest, UnknownCodeGivesNoTextAndSaysSo)
{
    // No fresh thread is needed, as no text is expected and the code is read straight after the
    // failing call.
    const FormattedMessage message = formatMessage(0x2A5F1234);
    EXPECT_EQ(message.length, 0u);
    EXPECT_EQ(message.lastError, static_cast<DWORD>(ERROR_MR_MID_NOT_FOUND));
}

// Waiting on a latch may itself change the last error on Windows, so the thread whose
// code is checked spins on a flag (bounded) between setting and reading it.
TEST(SystemMessagesTest, LastErrorBelongsToTheThreadThatSetIt)
{
    Latch firstSet;
    std::atomic<bool> secondSet{false};
    DWORD seenByFirst = 0, seenBySecond = 0;
    std::thread first([&] {
        SetLastError(ERROR_ACCESS_DENIED);
        firstSet.open();
        // Set again because opening the latch may have changed this thread's code. From here to
        // the reading below the thread makes no call that is meant to touch it.
        SetLastError(ERROR_ACCESS_DENIED);
        const auto deadline = std::chrono::steady_clock::now() + kTestTimeout;
        // If the second thread never reports, the loop ends at the deadline and the test goes on
        // to its checks instead of hanging.
        while (!secondSet.load() && std::chrono::steady_clock::now() < deadline) {
        }
        seenByFirst = GetLastError();
    });
    std::thread second([&] {
        firstSet.wait();
        SetLastError(ERROR_FILE_NOT_FOUND);
        secondSet.store(true);
        seenBySecond = GetLastError();
    });
    // Both results are plain variables, so they may be read only after the threads that write them
    // have been joined.
    first.join();
    second.join();
    EXPECT_EQ(seenByFirst, static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(seenBySecond, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

} // namespace
} // namespace OstrelTest

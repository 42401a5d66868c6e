// The rules that refine a Win32 code's category from what the path really is, on real files.

#include "contract/RaiseError.h"
#include "support/TempFolder.h"

#include <OstrelLAN/ErrorCategory.h>
#include <Kelm/Transcoder.h>

#include <gtest/gtest.h>

#include <string>

using namespace KelmOstrel;
using OstrelTest::TempFolder;

namespace {

class CategoryOverridesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder.makeDirectory("directory");
        folder.writeFile("file.txt", "content");
    }
    std::wstring localPath(const std::string& relative) const
    {
        std::filesystem::path path = folder.path(relative);
        path.make_preferred();
        return Kelm::Transcoder::asUTF16(TempFolder::utf8(path));
    }

    TempFolder folder;
};

struct FileOpCase {
    const char* behaviour;
    unsigned long win32Code;
    const char* path; // relative to the folder
    ErrorCategory expected;
};

TEST_F(CategoryOverridesTest, FileOperationOnADirectoryIsNotAFile)
{
    const FileOpCase cases[] = {
        {"access denied on a directory", 5, "directory", NOT_A_FILE},
        {"invalid name on a directory", 123, "directory", NOT_A_FILE},
        {"not found, even on a directory", 2, "directory", kNoCategoryOverride},
        {"access denied on a file", 5, "file.txt", kNoCategoryOverride},
        {"access denied on nothing", 5, "missing", kNoCategoryOverride},
        {"invalid name on nothing", 123, "missing", kNoCategoryOverride},
    };
    for (const FileOpCase& c : cases)
        EXPECT_EQ(isDirectoryForFileOp(c.win32Code, localPath(c.path).c_str()), c.expected) << c.behaviour;
}

TEST_F(CategoryOverridesTest, DirectoryOperationOnAFileIsNotADirectory)
{
    EXPECT_EQ(notADirectoryOverride(localPath("file.txt").c_str()), NOT_A_DIRECTORY);
    EXPECT_EQ(notADirectoryOverride(localPath("directory").c_str()), kNoCategoryOverride);
    EXPECT_EQ(notADirectoryOverride(localPath("missing").c_str()), kNoCategoryOverride);
}

} // namespace

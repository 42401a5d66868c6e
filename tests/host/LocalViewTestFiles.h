#ifndef OSTREL_TESTS_HOST_LOCALVIEWTESTFILES_H
#define OSTREL_TESTS_HOST_LOCALVIEWTESTFILES_H

#include "support/TempFolder.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace OstrelTest {

// The file, with the folders that hold it.
inline void writeFile(const TempFolder& folder, const std::string& relative, const std::string& content)
{
    std::filesystem::create_directories(folder.path(relative).parent_path());
    folder.writeFile(relative, content);
}

// What the file at `path` holds, by whatever path reaches it (a hold's too).
inline std::string contentOf(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

} // namespace OstrelTest

#endif

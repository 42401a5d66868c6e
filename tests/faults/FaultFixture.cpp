/*
 * Detects side effects on a folder by comparing its contents before and after an operation. One
 * function reads the tree into a map from path to content, and the other compares two such maps
 * and lists the differences as text.
 */
#include "FaultFixture.h"

#include <fstream>
#include <sstream>
#include <system_error>

namespace OstrelTest {

FolderSnapshot snapshotOf(const std::filesystem::path& root)
{
    FolderSnapshot snapshot;
    std::error_code error;
    // Uses error codes, not exceptions: a root that cannot be opened yields an empty snapshot.
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        // Through the transcoder, which takes any name the channel may have made.
        std::string relative = TempFolder::utf8(std::filesystem::relative(it->path(), root, error));
        for (char& c : relative)
            if (c == static_cast<char>(std::filesystem::path::preferred_separator))
                c = '/';
        if (it->is_directory(error)) {
            snapshot[relative] = "<directory>";
        } else {
            std::ifstream in(it->path(), std::ios::binary);
            std::ostringstream content;
            content << in.rdbuf();
            // An empty file sets the fail state on `content`, not on `in`, so it is stored as an
            // empty string and not as unreadable.
            snapshot[relative] = in ? content.str() : "<unreadable>";
        }
    }
    return snapshot;
}

std::string changesBetween(const FolderSnapshot& before, const FolderSnapshot& after, const std::string& allowed)
{
    const auto isAllowed = [&](const std::string& path) {
        // The added slash keeps siblings out: allowing "a" covers "a" and "a/b", but not "ab".
        return !allowed.empty() && (path == allowed || path.compare(0, allowed.size() + 1, allowed + "/") == 0);
    };
    std::string changes;
    for (const auto& [path, content] : before) {
        if (isAllowed(path))
            continue;
        const auto now = after.find(path);
        if (now == after.end())
            changes += "removed " + path + "\n";
        else if (now->second != content)
            changes += "changed " + path + "\n";
    }
    // The first pass sees only paths that existed before, so new ones need this second pass.
    for (const auto& [path, content] : after)
        if (!isAllowed(path) && before.find(path) == before.end())
            changes += "created " + path + "\n";
    return changes;
}

} // namespace OstrelTest

// folder_racer FOLDER: the second user of a site who tries, from a process of its own, to
// take a folder away from a walk that holds it: to rename it, to remove it (when empty) and
// to rename the folder that holds it. It prints one line per attempt, "NAME refused CODE"
// or "NAME done" (undoing what it did), and exits 0 when every attempt was refused, 1
// otherwise. Windows binds every process of the system by the share mode of a held folder;
// under Wine only Windows processes are bound, so the racer is one.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

bool attempt(const char* name, bool done, const std::string& undoFrom, const std::string& undoTo)
{
    if (!done) {
        std::printf("%s refused %lu\n", name, GetLastError());
        return true;
    }
    std::printf("%s done\n", name);
    if (!undoFrom.empty())
        MoveFileA(undoFrom.c_str(), undoTo.c_str());
    return false;
}

std::string parentOf(std::string path)
{
    while (!path.empty() && (path.back() == '\\' || path.back() == '/'))
        path.pop_back();
    std::string::size_type separator = path.find_last_of("\\/");
    return separator == std::string::npos ? std::string() : path.substr(0, separator);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: folder_racer FOLDER\n");
        return 64;
    }
    const std::string folder = argv[1];
    const std::string moved = folder + ".moved";
    const std::string parent = parentOf(folder);
    const std::string parentMoved = parent + ".moved";

    bool refused = true;
    refused &= attempt("rename", MoveFileExA(folder.c_str(), moved.c_str(), 0) != 0, moved, folder);
    if (RemoveDirectoryA(folder.c_str())) {
        // Only an empty folder goes; make it again so that the caller finds what it left.
        CreateDirectoryA(folder.c_str(), nullptr);
        refused &= attempt("remove", true, std::string(), std::string());
    } else {
        refused &= attempt("remove", false, std::string(), std::string());
    }
    refused &= attempt("rename-parent", MoveFileExA(parent.c_str(), parentMoved.c_str(), 0) != 0, parentMoved, parent);
    std::fflush(stdout);
    return refused ? 0 : 1;
}

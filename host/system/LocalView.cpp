#include "host/system/LocalView.h"

#include "host/LocalFiles.h"
#include "host/system/LocalPath.h"
#include "host/system/LocalViewNames.h"

#include <cctype>
#include <map>
#include <mutex>

namespace OstrelClient {
namespace LocalView {

namespace {

const std::string kHeldPrefix = "/proc/self/fd/";
const std::string kFileScheme = "file://";

// The user's names of the walk's holds by descriptor number. Only the main thread walks, but
// a message may be made on any thread.
std::mutex shownNamesLock;
std::map<int, ShownName>& shownNames()
{
    static std::map<int, ShownName> names;
    return names;
}

std::string withoutTrailingSlash(std::string text)
{
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

} // namespace

void registerShownName(int descriptor, const ShownName& shown)
{
    ShownName entry{withoutTrailingSlash(shown.path), withoutTrailingSlash(shown.uri)};
    if (entry.uri.empty())
        entry.uri = kFileScheme + entry.path;
    std::lock_guard<std::mutex> guard(shownNamesLock);
    shownNames()[descriptor] = entry;
}

ShownNamesScope::ShownNamesScope() = default;

ShownNamesScope::~ShownNamesScope()
{
    std::lock_guard<std::mutex> guard(shownNamesLock);
    shownNames().clear();
}

std::string heldName(int descriptor)
{
    return kHeldPrefix + std::to_string(descriptor);
}

std::string shownText(const std::string& text)
{
    std::lock_guard<std::mutex> guard(shownNamesLock);
    if (shownNames().empty())
        return text;
    std::string result;
    std::string::size_type copied = 0;
    for (std::string::size_type at = text.find(kHeldPrefix); at != std::string::npos;
         at = text.find(kHeldPrefix, at + 1)) {
        std::string::size_type end = at + kHeldPrefix.size();
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])))
            ++end;
        // "/proc/self/fd/12" is not a hold of descriptor 1, nor "/proc/self/fd/1x" one of 1.
        if (end == at + kHeldPrefix.size() || end - at > kHeldPrefix.size() + 9
            || (end < text.size() && text[end] != '/'))
            continue;
        auto found = shownNames().find(std::stoi(text.substr(at + kHeldPrefix.size(), end - at - kHeldPrefix.size())));
        if (found == shownNames().end())
            continue;
        bool inUri = at >= copied + kFileScheme.size()
            && text.compare(at - kFileScheme.size(), kFileScheme.size(), kFileScheme) == 0;
        std::string::size_type start = inUri ? at - kFileScheme.size() : at;
        result.append(text, copied, start - copied);
        result += inUri ? found->second.uri : found->second.path;
        copied = end;
        at = end - 1;
    }
    result.append(text, copied, std::string::npos);
    return result;
}

std::filesystem::path HeldFile::path() const
{
    return reached;
}

Kelm::URI HeldFile::location() const
{
    return reachedLocation;
}

bool HeldFile::lookedState(FileState& state) const
{
    if (stateSeen)
        state = seenState;
    return stateSeen;
}

std::vector<std::string> HeldFolder::entryNames() const
{
    std::vector<std::string> names;
    std::error_code error;
    std::filesystem::directory_iterator it(path(), error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error))
        names.push_back(utf8Path(it->path().filename()));
    if (error)
        throw localError("cannot list local folder", localPath(shown().path), error);
    return names;
}

bool HeldFolder::makeFolder(const std::string& name, const ShownName& shown) const
{
    std::error_code error;
    const bool made = std::filesystem::create_directory(pathOf(name), error);
    if (error)
        throw localError("cannot create local folder", localPath(shown.path), error);
    return made;
}

bool HeldFolder::takesAsOne(const std::string& earlier, const std::string& later) const
{
    ObjectView reached = look(later);
    if (reached.kind == ObjectKind::Missing && !reached.link.isLink)
        return false;
    // Not the object's own name or identity: a system that looks names up blind to case
    // (Wine), or a share through a file system that numbers its objects by path, finds
    // "a.txt" as an object of that very name and number. Only the entries tell.
    std::map<std::string, ObjectView> entries = readEntries();
    return !(entries.count(earlier) && entries.count(later));
}

ObjectView HeldFolder::lookListed(const std::string& name) const
{
    if (!listingRead) {
        listedByName = readEntries();
        for (const auto& entry : listedByName)
            listedKeys.insert(nameFoldKey(entry.first));
        listingRead = true;
    }
    auto found = listedByName.find(name);
    if (found != listedByName.end())
        return closerLook(name, found->second);
    // A name that the folder may take for a listed one of another spelling reaches that one.
    if (listedKeys.count(nameFoldKey(name)))
        return look(name);
    return ObjectView();
}

void showUserNames(KelmOstrel::OstrelException& error)
{
    error.message = shownText(error.message);
    error.systemMessage = shownText(error.systemMessage);
    if (!error.uri.IsEmpty()) {
        std::string uri = error.uri.ToString(false);
        std::string shown = shownText(uri);
        if (shown != uri)
            error.uri = Kelm::URI(shown);
    }
}

} // namespace LocalView
} // namespace OstrelClient

#include "host/system/LocalView.h"

#include "host/ErrorReport.h"
#include "host/LocalFiles.h"
#include "host/system/FileStatePosix.h"
#include "host/system/LocalPath.h"
#include "host/system/LocalViewNames.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace OstrelClient {
namespace LocalView {

namespace {

std::error_code errnoCode(int number)
{
    return std::error_code(number, std::generic_category());
}

ObjectIdentity identityOf(const struct stat& status)
{
    ObjectIdentity identity;
    identity.volume = static_cast<std::uint64_t>(status.st_dev);
    identity.object = static_cast<std::uint64_t>(status.st_ino);
    return identity;
}

ObjectKind kindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return ObjectKind::File;
    if (S_ISDIR(mode))
        return ObjectKind::Folder;
    return ObjectKind::Special;
}

// The object `name` of the folder `folder` (a descriptor, or AT_FDCWD for a path), seen
// without following it; a link with what it leads to.
ObjectView viewAt(int folder, const char* name, const std::string& shownPath)
{
    ObjectView view;
    struct stat own;
    if (::fstatat(folder, name, &own, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return view;
        throw localError("cannot look at local object", localPath(shownPath), errnoCode(errno));
    }
    if (!S_ISLNK(own.st_mode)) {
        view.kind = kindOf(own.st_mode);
        return view;
    }
    view.link.isLink = true;
    struct stat target;
    if (::fstatat(folder, name, &target, 0) == 0) {
        view.kind = kindOf(target.st_mode);
        view.link.removedAsFolder = S_ISDIR(target.st_mode);
        view.link.leadsToFile = S_ISREG(target.st_mode);
    }
    return view;
}

std::string childShownPath(const ShownName& folder, const std::string& name)
{
    return utf8Path(localPath(folder.path) / localPath(name));
}

// The folder's own descriptor, still open, as the folder the walk looked at: a descriptor
// whose /proc name reaches another object (or none, where /proc is missing or hidden)
// cannot name the folder's objects to the channel.
bool procNameReaches(int descriptor, const struct stat& held)
{
    struct stat reached;
    return ::stat(heldName(descriptor).c_str(), &reached) == 0 && identityOf(reached) == identityOf(held);
}

// Closes the descriptor on every way out until it is handed over.
class Descriptor {
public:
    explicit Descriptor(int value) : value(value) {}
    ~Descriptor()
    {
        if (value >= 0)
            ::close(value);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return value; }
    int release()
    {
        int released = value;
        value = -1;
        return released;
    }

private:
    int value;
};

// The names of a held folder's entries with their kinds, as far as the entries tell.
class FolderEntries {
public:
    explicit FolderEntries(int folder, const std::string& shownPath)
    {
        int readable = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (readable < 0 || !(directory = ::fdopendir(readable))) {
            int number = errno;
            if (readable >= 0)
                ::close(readable);
            throw localError("cannot list local folder", localPath(shownPath), errnoCode(number));
        }
    }
    ~FolderEntries() { ::closedir(directory); }
    FolderEntries(const FolderEntries&) = delete;
    FolderEntries& operator=(const FolderEntries&) = delete;

    // The next entry other than "." and "..", or null at the end.
    const struct dirent* next()
    {
        for (;;) {
            const struct dirent* entry = ::readdir(directory);
            if (!entry)
                return nullptr;
            std::string name = entry->d_name;
            if (name != "." && name != "..")
                return entry;
        }
    }

private:
    DIR* directory = nullptr;
};

} // namespace

struct HeldFolder::Handles {
    int descriptor = -1;
};

HeldFolder::HeldFolder(std::unique_ptr<Handles> held, const std::filesystem::path& path, const ShownName& shown)
    : handles(std::move(held)), openedPath(path), shownName(shown)
{
    registerShownName(handles->descriptor, shownName);
}

HeldFolder::~HeldFolder()
{
    ::close(handles->descriptor);
}

namespace {

// Opens the folder `name` of the folder `at` (AT_FDCWD: `name` is a path) to hold it, with
// what it is in `held`; -1, with `found` saying what is there instead, when that is a link
// (unless `follow`) or no folder.
int openToHold(int at, const std::string& name, bool follow, const ShownName& shown, ObjectView& found,
               struct stat& held)
{
    Descriptor folder(::openat(at, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW)));
    if (folder.get() < 0) {
        int number = errno;
        if (number == ELOOP || number == ENOTDIR) {
            found = viewAt(at, name.c_str(), shown.path);
            if (found.kind != ObjectKind::Missing || found.link.isLink)
                return -1;
        }
        throw localError("cannot open folder", localPath(shown.path), errnoCode(number));
    }
    if (::fstat(folder.get(), &held) != 0)
        throw localError("cannot look at folder", localPath(shown.path), errnoCode(errno));
    return folder.release();
}

} // namespace

std::unique_ptr<HeldFolder> HeldFolder::open(const std::filesystem::path& path, const ShownName& shown,
                                             bool mayBeLink, ObjectView& found)
{
    std::string text = path.native();
    // "link/" would be opened through the link.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    struct stat held;
    Descriptor folder(openToHold(AT_FDCWD, text, mayBeLink, shown, found, held));
    if (folder.get() < 0)
        return nullptr;
    if (!procNameReaches(folder.get(), held))
        throw clientError(KelmOstrel::NOT_SUPPORTED,
                          "cannot walk " + shown.path + ": without /proc/self/fd the client cannot hold the folders "
                              "it walks, and by their paths anyone changing them meanwhile could lead the walk "
                              "elsewhere; mount /proc");
    auto handles = std::make_unique<Handles>();
    handles->descriptor = folder.release();
    std::unique_ptr<HeldFolder> result(new HeldFolder(std::move(handles), path, shown));
    result->heldIdentity = identityOf(held);
    return result;
}

std::unique_ptr<HeldFolder> HeldFolder::enter(const std::string& name, const ShownName& shown,
                                              ObjectView& found) const
{
    struct stat held;
    int folder = openToHold(handles->descriptor, localPath(name).native(), false, shown, found, held);
    if (folder < 0)
        return nullptr;
    auto handles = std::make_unique<Handles>();
    handles->descriptor = folder;
    std::unique_ptr<HeldFolder> result(new HeldFolder(std::move(handles), pathOf(name), shown));
    result->heldIdentity = identityOf(held);
    return result;
}

std::filesystem::path HeldFolder::path() const
{
    return std::filesystem::path(heldName(handles->descriptor));
}

std::filesystem::path HeldFolder::pathOf(const std::string& name) const
{
    return path() / localPath(name);
}

Kelm::URI HeldFolder::location() const
{
    return Kelm::URI("file://" + heldName(handles->descriptor) + "/");
}

Kelm::URI HeldFolder::locationOf(const std::string& name) const
{
    return Kelm::URI("file://" + heldName(handles->descriptor) + "/" + Kelm::URI::EncodePathSegment(name));
}

ObjectView HeldFolder::look(const std::string& name) const
{
    return viewAt(handles->descriptor, localPath(name).c_str(), childShownPath(shownName, name));
}

bool HeldFolder::stillNames(const std::string& name, const HeldFolder& child) const
{
    struct stat named;
    return ::fstatat(handles->descriptor, localPath(name).c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISDIR(named.st_mode) && identityOf(named) == child.identity();
}

std::map<std::string, ObjectView> HeldFolder::readEntries() const
{
    std::map<std::string, ObjectView> entries;
    FolderEntries folder(handles->descriptor, shownName.path);
    while (const struct dirent* entry = folder.next()) {
        std::string entryName = utf8Path(std::filesystem::path(entry->d_name));
        ObjectView view;
        switch (entry->d_type) {
        case DT_REG:
            view.kind = ObjectKind::File;
            break;
        case DT_DIR:
            view.kind = ObjectKind::Folder;
            break;
        case DT_FIFO:
        case DT_CHR:
        case DT_BLK:
        case DT_SOCK:
            view.kind = ObjectKind::Special;
            break;
        default:
            // A link, whose target only a look tells, or an entry of a file system that
            // does not say its kind.
            view = viewAt(handles->descriptor, entry->d_name, childShownPath(shownName, entryName));
            break;
        }
        entries[entryName] = view;
    }
    return entries;
}

ObjectView HeldFolder::closerLook(const std::string&, const ObjectView& listed) const
{
    return listed;
}

HeldFile::HeldFile(const HeldFolder& folder, const std::string& name, const ShownName& shown)
    : reached(folder.pathOf(name)), reachedLocation(folder.locationOf(name))
{
    const int folderDescriptor = folder.handles->descriptor;
    const std::string native = localPath(name).native();
    // O_PATH opens no data, so neither a pipe nor a device notices the look.
    Descriptor object(::openat(folderDescriptor, native.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat status;
    if (object.get() < 0) {
        if (errno == ENOENT)
            return;
        throw localError("cannot look at local object", localPath(shown.path), errnoCode(errno));
    }
    if (::fstat(object.get(), &status) != 0)
        throw localError("cannot look at local object", localPath(shown.path), errnoCode(errno));
    if (S_ISLNK(status.st_mode)) {
        // A link to a file is copied as that file: the object reached is what it leads to.
        found.link.isLink = true;
        Descriptor target(::openat(folderDescriptor, native.c_str(), O_PATH | O_CLOEXEC));
        // A link that leads nowhere, or into a folder that may not be looked in, is left
        // to the caller to skip.
        if (target.get() < 0 || ::fstat(target.get(), &status) != 0)
            return;
        found.link.removedAsFolder = S_ISDIR(status.st_mode);
        found.link.leadsToFile = S_ISREG(status.st_mode);
        ::close(object.release());
        descriptor = target.release();
    } else {
        descriptor = object.release();
    }
    found.kind = kindOf(status.st_mode);
    stateSeen = found.kind == ObjectKind::File;
    seenState = fileStateOf(status);
    reached = std::filesystem::path(heldName(descriptor));
    reachedLocation = Kelm::URI("file://" + heldName(descriptor));
    registerShownName(descriptor, shown);
}

bool HeldFile::currentState(FileState& state) const
{
    return descriptor >= 0 && openFileState(descriptor, state);
}

HeldFile::~HeldFile()
{
    if (descriptor >= 0)
        ::close(descriptor);
}

bool removalMayFollowLinks()
{
    return false;
}

} // namespace LocalView
} // namespace OstrelClient

/*
 * Walks local folders by path while holding them open, so that those paths keep leading to the
 * same objects. A walk starts at HeldFolder::open, which also holds the folders above, and goes
 * down through enter; both give null and fill `found` when a link or something other than a folder
 * is there, and throw when the open fails. Listing is cheap and preliminary, and closerLook
 * refines it where the listing cannot tell. Links that the system followed unasked are recognised
 * by comparing the path a handle really reached with the path expected from its parent.
 */
#include "host/system/LocalView.h"

#include "host/LocalFiles.h"
#include "host/Locations.h"
#include "host/system/LocalPath.h"

#include <windows.h>

#include <string>
#include <vector>

namespace OstrelClient {
namespace LocalView {

namespace {

// Listing access, so that the share mode counts: a handle with attribute access only binds
// nobody. Never FILE_SHARE_DELETE: renaming, removing or replacing the folder needs it.
constexpr DWORD kHoldAccess = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr DWORD kHoldShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
// For short looks: sharing deletion too keeps them from getting in the way of a rename or removal
// by others.
constexpr DWORD kLookShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::error_code win32Code(DWORD code)
{
    return std::error_code(static_cast<int>(code), std::system_category());
}

// A name the system does not accept cannot belong to an object, so it counts as missing as well.
bool isMissing(DWORD code)
{
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_INVALID_NAME;
}

// Both sides of a path comparison go through this, so a name given in another case than the stored
// one still matches.
std::wstring upperCase(std::wstring text)
{
    if (!text.empty())
        CharUpperBuffW(&text[0], static_cast<DWORD>(text.size()));
    return text;
}

// The path by which the system reaches the handle's object, in upper case; empty when it
// cannot say.
std::wstring finalPathOf(HANDLE handle)
{
    std::vector<wchar_t> text(MAX_PATH);
    DWORD length = GetFinalPathNameByHandleW(handle, text.data(), static_cast<DWORD>(text.size()), 0);
    // When the buffer is too small, the call returns the size needed instead of the text. A path
    // of 300 characters does not fit the first 260, so the buffer grows and the second call fills
    // it.
    if (length >= text.size()) {
        text.resize(length + 1);
        length = GetFinalPathNameByHandleW(handle, text.data(), static_cast<DWORD>(text.size()), 0);
    }
    // Zero is a failure; a length that still does not fit means the path grew between the two
    // calls. Both count as unknown.
    if (length == 0 || length >= text.size())
        return std::wstring();
    std::wstring result(text.data(), length);
    // A root ends in a backslash, `\\?\C:\`. Without it, callers can append a backslash and a name
    // and get exactly one separator.
    while (!result.empty() && result.back() == L'\\')
        result.pop_back();
    return upperCase(result);
}

ObjectIdentity identityOf(HANDLE handle)
{
    ObjectIdentity identity;
    BY_HANDLE_FILE_INFORMATION details;
    if (GetFileInformationByHandle(handle, &details)) {
        identity.volume = details.dwVolumeSerialNumber;
        // The index comes in two halves of 32 bits: high 1 and low 2 give 4294967298. The cast
        // comes first because shifting a 32-bit value by 32 is undefined.
        identity.object = (static_cast<std::uint64_t>(details.nFileIndexHigh) << 32) | details.nFileIndexLow;
    }
    return identity;
}

// The attributes of the handle's own object; 0 when they cannot be read.
DWORD attributesOf(HANDLE handle)
{
    FILE_ATTRIBUTE_TAG_INFO tag;
    if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag))
        return 0;
    return tag.FileAttributes;
}

// Owns one handle and closes it on every way out. INVALID_HANDLE_VALUE, which CreateFileW returns
// on failure, stands for none, so a failed open can be wrapped and then tested with valid().
class Handle {
public:
    explicit Handle(HANDLE value) : value(value) {}
    ~Handle()
    {
        if (valid())
            CloseHandle(value);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool valid() const { return value != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return value; }
    // The caller must close the result; the destructor no longer does.
    HANDLE release()
    {
        HANDLE released = value;
        value = INVALID_HANDLE_VALUE;
        return released;
    }

private:
    HANDLE value;
};

// Backup semantics are needed to open a folder at all. As kHoldShare leaves out deletion, the open
// also fails while somebody else has the folder open with delete access.
HANDLE openToHold(const std::filesystem::path& path, bool followLink)
{
    return CreateFileW(path.c_str(), kHoldAccess, kHoldShare, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
}

// A link that the system followed although it was asked not to: Wine opens a Unix link's
// target and shows no reparse point; its DeleteFileW and RemoveDirectoryW act on the target.
ObjectView followedLink(bool isFolder)
{
    ObjectView view;
    view.kind = isFolder ? ObjectKind::Folder : ObjectKind::File;
    view.link.isLink = true;
    view.link.removalReachesTarget = true;
    view.link.removedAsFolder = isFolder;
    view.link.leadsToFile = !isFolder;
    return view;
}

// What the handle's object is, by its kind and its attributes.
ObjectKind kindOf(HANDLE handle, DWORD attributes)
{
    // The folder attribute is tested first because GetFileType reports a disk object for files and
    // folders alike.
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return ObjectKind::Folder;
    return GetFileType(handle) == FILE_TYPE_DISK ? ObjectKind::File : ObjectKind::Special;
}

// The folder that holds `path` (as absoluteLocalPath gives it); empty for a root, a
// drive's or a share's.
std::filesystem::path folderAbove(const std::filesystem::path& path)
{
    std::filesystem::path above = absoluteLocalPath(path / L"..");
    // Going up from a root gives the root again; turning that into an empty path is what ends the
    // loop in HeldFolder::open.
    return above == path ? std::filesystem::path() : above;
}

} // namespace

struct HeldFolder::Handles {
    HANDLE folder = INVALID_HANDLE_VALUE;
    // The folders above a walk's top folder, held the same way.
    std::vector<HANDLE> above;
    // As finalPathOf gives it. Empty means unknown and switches off the comparisons that need it.
    std::wstring finalPath;

    ~Handles()
    {
        if (folder != INVALID_HANDLE_VALUE)
            CloseHandle(folder);
        for (HANDLE handle : above)
            CloseHandle(handle);
    }
};

HeldFolder::HeldFolder(std::unique_ptr<Handles> held, const std::filesystem::path& path, const ShownName& shown)
    : handles(std::move(held)), openedPath(path), shownName(shown)
{
    // Read from the held handle, not by path, so it belongs to the very folder that is held.
    heldIdentity = identityOf(handles->folder);
}

HeldFolder::~HeldFolder() = default;

std::unique_ptr<HeldFolder> HeldFolder::open(const std::filesystem::path& path, const ShownName& shown,
                                             bool mayBeLink, ObjectView& found)
{
    const std::filesystem::path absolute = absoluteLocalPath(path);
    auto handles = std::make_unique<Handles>();
    // Wine lets a folder above a held one be renamed, and with it the path to everything
    // below: the folders above are held too, as far as they can be opened.
    HANDLE parent = INVALID_HANDLE_VALUE;
    // For `C:\a\b\c` this tries `C:\a\b`, `C:\a` and `C:\`, through links. A folder that cannot be
    // opened is passed over.
    for (std::filesystem::path above = folderAbove(absolute); !above.empty(); above = folderAbove(above)) {
        HANDLE handle = openToHold(above, true);
        if (handle != INVALID_HANDLE_VALUE)
            handles->above.push_back(handle);
        // Only the direct parent serves for the path comparison below. If `C:\a\b` could not be
        // opened, `C:\a` becomes the first handle in the list, and the comparison with folderAbove
        // keeps it from being taken for the parent.
        if (handles->above.size() == 1 && handle != INVALID_HANDLE_VALUE && above == folderAbove(absolute))
            parent = handle;
    }
    Handle folder(openToHold(absolute, mayBeLink));
    if (!folder.valid()) {
        // Taken before the error's arguments are built, as calls made there could change it.
        DWORD code = GetLastError();
        throw localError("cannot open folder", localPath(shown.path), win32Code(code));
    }
    DWORD attributes = attributesOf(folder.get());
    if (!mayBeLink && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        LinkInfo link = linkInfo(absolute);
        found.link = link;
        found.link.isLink = true;
        // Missing together with isLink means a link for which linkInfo reports neither a file nor
        // a folder.
        found.kind = link.leadsToFile ? ObjectKind::File : link.removedAsFolder ? ObjectKind::Folder : ObjectKind::Missing;
        return nullptr;
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        found.kind = kindOf(folder.get(), attributes);
        return nullptr;
    }
    handles->finalPath = finalPathOf(folder.get());
    // With the parent at `\\?\C:\DATA`, the folder `logs` must be reached at `\\?\C:\DATA\LOGS`. A
    // handle at `\\?\C:\OTHER` was led there by a link. When the caller accepts a link, any target
    // will do.
    if (!mayBeLink && parent != INVALID_HANDLE_VALUE) {
        std::wstring parentPath = finalPathOf(parent);
        if (!parentPath.empty() && !handles->finalPath.empty()
            && handles->finalPath != parentPath + L"\\" + upperCase(absolute.filename().wstring())) {
            found = followedLink(true);
            return nullptr;
        }
    }
    // Up to here an early return or a throw closes all handles through their owners; from here on
    // the result owns them.
    handles->folder = folder.release();
    return std::unique_ptr<HeldFolder>(new HeldFolder(std::move(handles), absolute, shown));
}

// The result holds only the child. The folders above it stay held only as long as this object and
// those it was entered from live, so they should outlast the child's use.
std::unique_ptr<HeldFolder> HeldFolder::enter(const std::string& name, const ShownName& shown,
                                              ObjectView& found) const
{
    const std::filesystem::path child = pathOf(name);
    Handle folder(openToHold(child, false));
    if (!folder.valid()) {
        DWORD code = GetLastError();
        throw localError("cannot open folder", localPath(shown.path), win32Code(code));
    }
    DWORD attributes = attributesOf(folder.get());
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        // Looks again by name, because the handle at hand does not tell what a link leads to.
        found = look(name);
        return nullptr;
    }
    auto handles = std::make_unique<Handles>();
    handles->finalPath = finalPathOf(folder.get());
    // Here `handles` is the child's and `this->handles` the parent's.
    if (!handles->finalPath.empty() && !this->handles->finalPath.empty()
        && handles->finalPath != this->handles->finalPath + L"\\" + upperCase(localPath(name).wstring())) {
        found = followedLink(true);
        return nullptr;
    }
    handles->folder = folder.release();
    return std::unique_ptr<HeldFolder>(new HeldFolder(std::move(handles), child, shown));
}

std::filesystem::path HeldFolder::path() const
{
    return openedPath;
}

std::filesystem::path HeldFolder::pathOf(const std::string& name) const
{
    return openedPath / localPath(name);
}

Kelm::URI HeldFolder::location() const
{
    Kelm::URI folder = Kelm::URI::FromLocalPath(utf8Path(openedPath));
    std::string path = folder.GetPath();
    // A root's path may already end in a slash; it must not get a second one.
    if (path.empty() || path.back() != '/')
        folder.SetPath(path + "/");
    return folder;
}

Kelm::URI HeldFolder::locationOf(const std::string& name) const
{
    return childLocation(location(), name);
}

// A missing name gives a view left at its defaults, not an error; other failures throw. A link
// takes two opens, one for itself and one through it.
ObjectView HeldFolder::look(const std::string& name) const
{
    ObjectView view;
    const std::filesystem::path path = pathOf(name);
    Handle object(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kLookShare, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!object.valid()) {
        DWORD code = GetLastError();
        if (isMissing(code))
            return view;
        throw localError("cannot look at local object", localPath(utf8Path(localPath(shownName.path) / localPath(name))),
                         win32Code(code));
    }
    DWORD attributes = attributesOf(object.get());
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        // A link of the system's own, which its removal takes itself; what it leads to,
        // only a handle opened through it tells.
        view.link = linkInfo(path);
        view.link.isLink = true;
        Handle target(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kLookShare, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        // A target that cannot be opened leaves the kind at its default, so leadsToFile becomes
        // false.
        if (target.valid())
            view.kind = kindOf(target.get(), attributesOf(target.get()));
        view.link.leadsToFile = view.kind == ObjectKind::File;
        return view;
    }
    view.kind = kindOf(object.get(), attributes);
    if (view.kind == ObjectKind::Special)
        return view;
    std::wstring reached = finalPathOf(object.get());
    // An object of this folder has the folder's path plus its own name; one reached elsewhere is
    // taken for the target of a followed link.
    if (!reached.empty() && !handles->finalPath.empty()
        && reached != handles->finalPath + L"\\" + upperCase(localPath(name).wstring()))
        return followedLink(view.kind == ObjectKind::Folder);
    return view;
}

// False also when the name cannot be opened. Where the system honours
// FILE_FLAG_OPEN_REPARSE_POINT, a link put in the child's place has an identity of its own and
// does not match, even if it leads to the child.
bool HeldFolder::stillNames(const std::string& name, const HeldFolder& child) const
{
    const std::filesystem::path path = pathOf(name);
    Handle object(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kLookShare, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    return object.valid() && identityOf(object.get()) == child.identity();
}

std::map<std::string, ObjectView> HeldFolder::readEntries() const
{
    std::map<std::string, ObjectView> entries;
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW((openedPath / L"*").c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) {
        DWORD code = GetLastError();
        // The root of an empty drive has not even "." and "..", so nothing matches the pattern;
        // that is an empty listing.
        if (code == ERROR_FILE_NOT_FOUND)
            return entries;
        throw localError("cannot list local folder", localPath(shownName.path), win32Code(code));
    }
    do {
        std::wstring entryName = data.cFileName;
        if (entryName == L"." || entryName == L"..")
            continue;
        ObjectView view;
        // Only attributes are known here, so whatever lacks the folder attribute is entered as a
        // file, and a link by its own attribute, not its target's.
        view.kind = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? ObjectKind::Folder : ObjectKind::File;
        view.link.isLink = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        entries[utf8Path(std::filesystem::path(entryName))] = view;
    } while (FindNextFileW(search, &data));
    FindClose(search);
    return entries;
}

ObjectView HeldFolder::closerLook(const std::string& name, const ObjectView& listed) const
{
    // Wine shows a link to a file, and a pipe, as a file; a listed link's kind is what it
    // leads to, which only a look tells.
    if (listed.link.isLink || listed.kind == ObjectKind::File)
        return look(name);
    // A listed folder needs no look here: enter makes its own checks when it opens it.
    return listed;
}

// Keeps no handle: the object is looked at once, and its path and location go by name.
HeldFile::HeldFile(const HeldFolder& folder, const std::string& name, const ShownName&)
    : found(folder.look(name)), reached(folder.pathOf(name)), reachedLocation(folder.locationOf(name))
{
}

HeldFile::~HeldFile() = default;

// Asks by path again, so it describes whatever bears the name now, through a link if there is one.
bool HeldFile::currentState(FileState& state) const
{
    return fileState(reached, state);
}

// Holds for the case that followedLink describes, where a removal acts on the target.
bool removalMayFollowLinks()
{
    return true;
}

} // namespace LocalView
} // namespace OstrelClient

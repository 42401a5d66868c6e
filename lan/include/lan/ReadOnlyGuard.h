#ifndef OSTREL_LAN_READONLYGUARD_H
#define OSTREL_LAN_READONLYGUARD_H

#include <cstdint>
#include <string>

namespace KelmOstrel {

// Lets Rename, RemoveFile and RemoveDir act on objects that carry the read-only attribute,
// which makes those calls fail on Windows. It clears the attribute for the operation and
// puts it back on every way out unless the operation says the object is gone or moved.
// It reads and writes the attributes of the object named, a symbolic link itself and never
// its target (the attribute calls act on the link, as on Windows), so removing or renaming
// a link leaves the target's read-only attribute alone.
class ReadOnlyGuard {
public:
    // Does not own `path`: the caller's path outlives the guard.
    explicit ReadOnlyGuard(const std::wstring& path);
    ~ReadOnlyGuard();
    ReadOnlyGuard(const ReadOnlyGuard&) = delete;
    ReadOnlyGuard& operator=(const ReadOnlyGuard&) = delete;

    // Whether the guard cleared the attribute, and so whether a second try can go otherwise.
    bool Cleared() const;
    // The object now lives at `newPath`: give it back the read-only attribute that the guard
    // cleared, if it did, and leave the old path alone.
    void ApplyTo(const std::wstring& newPath);
    // The object is gone: nothing to put back.
    void Dismiss();

private:
    std::int32_t armed;
    std::uint32_t savedAttributes;
    const std::wstring& guardedPath;
};

} // namespace KelmOstrel

#endif

#ifndef OSTREL_TESTS_SHARE_SHARESITE_H
#define OSTREL_TESTS_SHARE_SHARESITE_H

#include <Kelm/URI.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

namespace OstrelTest {

// The network share that scripts/share brought up, as its variables describe it:
// OSTREL_SHARE_PATH (the mounted folder, Linux build), OSTREL_SHARE_URI (the UNC location,
// Windows build), OSTREL_SHARE_SERVED (the server's own folder), OSTREL_SHARE_CONTROL (the
// script that faults the server) and OSTREL_SHARE_KIND ("smb" or "sshfs").
class ShareSite {
public:
    static const ShareSite& get();

    // Empty when the share can be used; otherwise why the share tests skip.
    const std::string& whyUnavailable() const { return unavailable; }
    // True when the run promised a share (OSTREL_SHARE_REQUIRED=1): then a missing one fails.
    bool required() const { return mustExist; }

    // The share's root as the channel reaches it, with a trailing "/".
    const Kelm::URI& root() const { return rootUri; }
    // The same root as a native path the test reaches through the share.
    const std::filesystem::path& rootPath() const { return rootFolder; }
    // The server's own folder behind the share, for checks that must not go through it.
    const std::filesystem::path& served() const { return servedFolder; }
    bool isSmb() const { return kind == "smb"; }
    const std::string& kindName() const { return kind; }

    // Runs `scripts/share server ACTION` (kill, stop, cont, start, or "stall SECONDS cont"
    // or "stall SECONDS kill", words separated by spaces); false when it failed.
    bool controlServer(const std::string& action) const;

private:
    ShareSite();

    std::string unavailable;
    bool mustExist = false;
    Kelm::URI rootUri;
    std::filesystem::path rootFolder;
    std::filesystem::path servedFolder;
    std::string control;
    std::string kind;
};

// 2000-01-01 00:00 UTC as a Windows file time and in seconds since 1970.
inline constexpr std::int64_t kFileTime2000 = 125911584000000000LL;
inline constexpr std::int64_t kUnixSeconds2000 = 946684800;

// A time in seconds since 1970 on the file clock, for times set in the server's folder.
std::filesystem::file_time_type fileClockAt(std::int64_t unixSeconds, std::chrono::milliseconds fraction);

// Runs the control script and waits for it; false when it failed or outlived `timeout`.
bool runControlScript(const std::string& script, const std::string& action, std::chrono::seconds timeout);

// A fresh folder on the share, made and removed on the server's side so that a broken
// mount never keeps it. uri() is what the channel connects to.
class ShareFolder {
public:
    ShareFolder();
    ~ShareFolder();
    ShareFolder(const ShareFolder&) = delete;
    ShareFolder& operator=(const ShareFolder&) = delete;

    Kelm::URI uri() const;
    const std::string& name() const { return folderName; }
    // The path of `relative` in the server's folder and through the share.
    std::filesystem::path served(const std::string& relativeUtf8 = std::string()) const;
    std::filesystem::path throughShare(const std::string& relativeUtf8 = std::string()) const;

    void writeServed(const std::string& relativeUtf8, const std::string& content) const;
    std::string readServed(const std::string& relativeUtf8) const;
    bool existsServed(const std::string& relativeUtf8) const;

private:
    std::string folderName;
};

} // namespace OstrelTest

#endif

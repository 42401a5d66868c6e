#ifndef OSTREL_TESTS_TEMPFOLDER_H
#define OSTREL_TESTS_TEMPFOLDER_H

#include <Kelm/URI.h>

#include <filesystem>
#include <string>

namespace OstrelTest {

// A fresh folder under the system's temporary folder, removed with everything in it
// when the fixture ends. Paths are native; uri() is its file: URI with a trailing "/".
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return root; }
    std::filesystem::path path(const std::string& relativeUtf8) const;

    // file: URI of the folder itself ("file:///tmp/ostrel-x/") or of a path inside it.
    Kelm::URI uri() const;
    Kelm::URI uri(const std::string& relativeUtf8) const;

    // Native path in UTF-8, as Kelm::URI::FromLocalPath takes it.
    static std::string utf8(const std::filesystem::path& path);

    void writeFile(const std::string& relativeUtf8, const std::string& content) const;
    std::string readFile(const std::string& relativeUtf8) const;
    bool exists(const std::string& relativeUtf8) const;
    void makeDirectory(const std::string& relativeUtf8) const;

private:
    std::filesystem::path root;
};

} // namespace OstrelTest

#endif

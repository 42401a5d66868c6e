#ifndef OSTREL_HOST_LOCATIONS_H
#define OSTREL_HOST_LOCATIONS_H

#include <Kelm/URI.h>

#include <filesystem>
#include <string>

namespace OstrelClient {

// Whether the user wrote `text` as a URI ("file:...", or any "scheme://...") rather than as a
// local path. A drive letter is a path: its scheme would have one letter only.
bool looksLikeUri(const std::string& text);

// A site location as the channel gets it: a URI as written, an absolute local path as its
// file: URI, and a relative path as a relative reference (each name percent-encoded) that
// the channel resolves against its working directory.
Kelm::URI siteLocation(const std::string& text);

// An absolute folder URI whose path ends with "/", for connecting: a URI as written, or a
// local path, relative ones taken from the process's current folder.
Kelm::URI folderLocation(const std::string& text);

// A local file named on the command line by a path or a file: URI.
std::filesystem::path localArgument(const std::string& text);

// `reference` resolved against `base` as the channel resolves it (the client's own copy,
// used only to name and compare locations).
Kelm::URI absoluteLocation(const Kelm::URI& reference, const Kelm::URI& base);

// The last name of the location's path, decoded: "b.txt" for ".../a/b.txt", "a" for
// ".../a/"; empty for the root.
std::string lastName(const Kelm::URI& location);

// The location of the object `name` (raw, not encoded) inside `folder`.
Kelm::URI childLocation(const Kelm::URI& folder, const std::string& name);
// The same for a location's text as it is shown.
std::string childText(std::string folderText, const std::string& name);

// The location of the object `name` (raw, not encoded) in the folder that holds `location`:
// its last name replaced, "a/b.txt" and "x" giving "a/NAME" and "NAME".
Kelm::URI siblingLocation(const Kelm::URI& location, const std::string& name);
// The same for a location's text as it is shown.
std::string siblingText(const std::string& shownLocation, const std::string& name);

// Whether `location` is written with a trailing "/" (or, for a path, a separator).
bool namesFolder(const std::string& text);

// The URI's text for showing to the user: without user name and password, and during a
// walk by the names the user gave (LocalView's shownText).
std::string shownLocation(const Kelm::URI& location);

} // namespace OstrelClient

#endif

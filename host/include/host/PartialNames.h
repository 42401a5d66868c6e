#ifndef OSTREL_HOST_PARTIALNAMES_H
#define OSTREL_HOST_PARTIALNAMES_H

#include <cstddef>
#include <string>

namespace OstrelClient {

// A transfer writes beside its destination NAME, under "NAME.RANDOM.ostrel-partial", and
// gives that file the name NAME only once it is whole. The random part keeps anyone from
// planting an object under the name before the transfer creates it.

// 64 bits nobody can guess, as 16 hexadecimal digits.
std::string randomPartialTag();

// The partial file's name for the destination's name `name` (UTF-8, or raw bytes that are
// no text) and a tag from randomPartialTag(). NAME is cut short, at the end of a character,
// so that the whole fits both limits that file systems set to a name: 255 bytes (POSIX file
// systems, which count the bytes of UTF-8, also those under Wine) and 255 UTF-16 units
// (Windows and SMB servers), or fewer units where the path leaves less room
// (`unitLimit`). Empty when not even ".RANDOM.ostrel-partial" fits.
std::string partialFileName(const std::string& name, const std::string& tag, std::size_t unitLimit = 255);

} // namespace OstrelClient

#endif

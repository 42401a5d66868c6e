#ifndef OSTREL_HOST_JSONTEXT_H
#define OSTREL_HOST_JSONTEXT_H

#include <string>

namespace OstrelClient {

// `text` (UTF-8) as a JSON string literal in plain ASCII: everything outside printable
// ASCII is written as \uXXXX escapes of its UTF-16 units. So that the string is always
// valid Unicode, a byte or an unpaired unit that is not text (see DisplayName.h) reads as
// U+FFFD; a caller that must not lose it gives its exact form in a field of its own.
std::string jsonString(const std::string& text);

} // namespace OstrelClient

#endif

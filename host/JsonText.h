#ifndef OSTREL_HOST_JSONTEXT_H
#define OSTREL_HOST_JSONTEXT_H

#include <string>

namespace OstrelClient {

// `text` (UTF-8) as a JSON string literal in plain ASCII: everything outside printable
// ASCII is written as \uXXXX escapes of its UTF-16 units. Names that are not valid UTF-8
// keep the units the core library gives them (an undecodable byte b as U+DC00 + b), which
// is how scripting languages commonly decode such file names too.
std::string jsonString(const std::string& text);

} // namespace OstrelClient

#endif

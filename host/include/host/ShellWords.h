#ifndef OSTREL_HOST_SHELLWORDS_H
#define OSTREL_HOST_SHELLWORDS_H

#include <stdexcept>
#include <string>
#include <vector>

namespace OstrelClient {

// Splits one line of the shell into words. Blanks separate words; '...' and "..." quote
// (inside "...", \" and \\ stand for " and \); a backslash elsewhere is an ordinary
// character, as in Windows paths; a word that starts with # begins a comment.
std::vector<std::string> shellWords(const std::string& line);

// A line that cannot be split (an unterminated quote): a usage error.
class ShellSyntaxError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace OstrelClient

#endif

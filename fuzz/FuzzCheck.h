#ifndef OSTREL_FUZZ_FUZZCHECK_H
#define OSTREL_FUZZ_FUZZCHECK_H

#include <cstdio>
#include <cstdlib>
#include <string>

namespace OstrelFuzz {

// A broken property is a crash to libFuzzer: it keeps the input and stops.
inline void require(bool holds, const char* property, const std::string& detail = std::string())
{
    if (holds)
        return;
    std::fprintf(stderr, "property violated: %s\n%s\n", property, detail.c_str());
    std::abort();
}

// Bytes shown so that control characters and invalid UTF-8 stay readable in a report.
inline std::string printable(const std::string& bytes)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string shown = "\"";
    for (char c : bytes) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && byte != '\\' && byte != '"') {
            shown += c;
        } else {
            shown += "\\x";
            shown += kHex[byte >> 4];
            shown += kHex[byte & 0x0F];
        }
    }
    return shown + "\"";
}

// Splits the input at its first newline: two texts from one input, so that the fuzzer
// can vary both halves of a pair (a base and a reference, a name and a folder).
inline void splitAtNewline(const std::string& input, std::string& first, std::string& second)
{
    const std::string::size_type newline = input.find('\n');
    first = input.substr(0, newline);
    second = newline == std::string::npos ? std::string() : input.substr(newline + 1);
}

} // namespace OstrelFuzz

#endif

/*
 * Turns arguments of the form --name=value into a BenchOptions. parseBenchOptions tries the known
 * flags in turn through takeValue and passes numeric values to parseCount or parseCountList, whose
 * errors quote the whole argument. Flags not given keep the struct's defaults, and a repeated flag
 * overwrites the earlier value.
 */
#include "support/BenchOptions.h"

#include <stdexcept>
#include <string>

namespace OstrelBench {

namespace {

// The compared prefix includes the equals sign, so a bare --label does not match and ends up as an
// unknown argument, while --label= matches with an empty value.
bool takeValue(const std::string& argument, const char* flag, std::string& value)
{
    const std::string prefix = std::string(flag) + "=";
    if (argument.compare(0, prefix.size(), prefix) != 0)
        return false;
    value = argument.substr(prefix.size());
    return true;
}

std::uint64_t parseCount(const std::string& argument, const std::string& text)
{
    std::size_t used = 0;
    unsigned long long value = 0;
    try {
        value = std::stoull(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    // stoull stops at the first character it cannot use: for 64k it sets used to 2 while the text
    // has 3 characters, so the suffix is rejected. Empty or overflowing text arrives with used at
    // 0.
    if (used == 0 || used != text.size() || value == 0)
        throw std::invalid_argument("not a positive number: " + argument);
    return value;
}

std::vector<unsigned> parseCountList(const std::string& argument, const std::string& text)
{
    std::vector<unsigned> counts;
    std::size_t start = 0;
    // With <= a trailing comma is still noticed: after the comma in "4," start is 2, equal to the
    // size, and the empty item makes parseCount throw.
    while (start <= text.size()) {
        const std::size_t comma = text.find(',', start);
        const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        counts.push_back(static_cast<unsigned>(parseCount(argument, item)));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return counts;
}

} // namespace

BenchOptions parseBenchOptions(int argc, char** argv)
{
    BenchOptions options;
    for (int index = 1; index < argc; ++index) {
        const std::string argument = argv[index];
        std::string value;
        if (takeValue(argument, "--work-dir", value))
            options.workDirectory = value;
        else if (takeValue(argument, "--label", value))
            options.label = value;
        else if (takeValue(argument, "--transfer-bytes", value))
            options.transferBytes = parseCount(argument, value);
        else if (takeValue(argument, "--scale-bytes", value))
            options.scaleBytes = parseCount(argument, value);
        else if (takeValue(argument, "--listing-entries", value))
            options.listingEntries = static_cast<std::uint32_t>(parseCount(argument, value));
        else if (takeValue(argument, "--channels", value))
            options.channelCounts = parseCountList(argument, value);
        else
            throw std::invalid_argument("unknown argument: " + argument);
    }
    if (options.workDirectory.empty())
        throw std::invalid_argument("--work-dir=PATH is required");
    return options;
}

} // namespace OstrelBench

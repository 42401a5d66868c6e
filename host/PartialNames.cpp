#include "host/PartialNames.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <random>

namespace OstrelClient {

namespace {

constexpr std::size_t kNameLimit = 255;
const char kPartialEnding[] = ".ostrel-partial";

bool isContinuation(unsigned char byte, unsigned char low = 0x80, unsigned char high = 0xBF)
{
    return byte >= low && byte <= high;
}

// The bytes of the character that starts at `at`: a whole UTF-8 sequence (a lone
// surrogate included, which is how the core library writes a Windows name that is no valid
// UTF-16), else the one byte, which is no text.
std::size_t characterLength(const std::string& text, std::size_t at)
{
    const auto byte = [&](std::size_t offset) { return static_cast<unsigned char>(text[at + offset]); };
    const unsigned char lead = byte(0);
    std::size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                       : lead >= 0xF0 && lead <= 0xF4 ? 4 : 1;
    if (length == 1 || at + length > text.size())
        return 1;
    // The second byte's range rules out overlong forms and code points past U+10FFFF.
    const unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
    if (!isContinuation(byte(1), low, high))
        return 1;
    for (std::size_t offset = 2; offset < length; ++offset)
        if (!isContinuation(byte(offset)))
            return 1;
    return length;
}

// The standard library's default device may read the processor's own seed source, which
// takes over 20 us a value on some machines: two a file, drawn under one lock, set the pace
// of a walk that copies on several threads. The system's entropy call gives bits as good in
// well under one. Where the library knows no such device, its default serves.
std::unique_ptr<std::random_device> systemRandomDevice()
{
    try {
        return std::make_unique<std::random_device>("getentropy");
    } catch (const std::exception&) {
        return std::make_unique<std::random_device>();
    }
}

} // namespace

std::string randomPartialTag()
{
    static const std::unique_ptr<std::random_device> device = systemRandomDevice();
    // A walk names partial files on several threads at once.
    static std::mutex deviceLock;
    std::uint64_t value;
    {
        std::lock_guard<std::mutex> guard(deviceLock);
        value = (static_cast<std::uint64_t>((*device)()) << 32) ^ (*device)();
    }
    // Mixed with the clock in case the random device is a poor one.
    value ^= static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    static const char digits[] = "0123456789abcdef";
    std::string text(16, '0');
    for (char& digit : text) {
        digit = digits[value & 0xF];
        value >>= 4;
    }
    return text;
}

std::string partialFileName(const std::string& name, const std::string& tag, std::size_t unitLimit)
{
    const std::string ending = "." + tag + kPartialEnding;
    unitLimit = unitLimit < kNameLimit ? unitLimit : kNameLimit;
    if (ending.size() > unitLimit)
        return std::string();
    std::size_t bytes = ending.size();
    std::size_t units = ending.size();
    std::size_t kept = 0;
    while (kept < name.size()) {
        const std::size_t length = characterLength(name, kept);
        // Four bytes of UTF-8 are a character beyond U+FFFF: two UTF-16 units. A byte that
        // is no text becomes one unit (on POSIX the core library's U+DC00 + byte).
        const std::size_t characterUnits = length == 4 ? 2 : 1;
        if (bytes + length > kNameLimit || units + characterUnits > unitLimit)
            break;
        bytes += length;
        units += characterUnits;
        kept += length;
    }
    return name.substr(0, kept) + ending;
}

} // namespace OstrelClient

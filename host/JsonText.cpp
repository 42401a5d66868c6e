/*
 * Builds a JSON literal unit by unit from the UTF-16 form of a name, so a character outside the
 * BMP comes out as two escapes.
 */
#include "host/JsonText.h"

#include "host/DisplayName.h"

#include <Kelm/Transcoder.h>

namespace OstrelClient {

namespace {

void appendUnitEscape(std::string& out, unsigned unit)
{
    static const char hex[] = "0123456789abcdef";
    out += "\\u";
    // Takes the highest four bits first: 0x00e9 gives 0, 0, e, 9.
    for (int shift = 12; shift >= 0; shift -= 4)
        out += hex[(unit >> shift) & 0xF];
}

} // namespace

std::string jsonString(const std::string& text)
{
    std::string out = "\"";
    for (wchar_t unit : Kelm::Transcoder::asUTF16(textOfName(text))) {
        // Keeps 16 bits, so the escape has exactly four digits.
        unsigned value = static_cast<unsigned>(unit) & 0xFFFF;
        if (value == '"' || value == '\\') {
            out += '\\';
            out += static_cast<char>(value);
        } else if (value >= 0x20 && value < 0x7F) {
            out += static_cast<char>(value);
        } else {
            appendUnitEscape(out, value);
        }
    }
    return out + "\"";
}

} // namespace OstrelClient

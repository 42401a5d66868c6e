/*
 * Converts between UTF-8 text and native paths by way of UTF-16, so the ANSI code page never takes
 * part.
 */
#include "support/NativePath.h"

#include <Kelm/Transcoder.h>

namespace OstrelTest {

std::filesystem::path nativePath(const std::string& utf8)
{
    return std::filesystem::path(Kelm::Transcoder::asUTF16(utf8));
}

std::string utf8Path(const std::filesystem::path& path)
{
    return Kelm::Transcoder::asUTF8(path.wstring());
}

} // namespace OstrelTest

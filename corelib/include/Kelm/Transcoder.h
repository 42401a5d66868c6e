#ifndef KELM_TRANSCODER_H
#define KELM_TRANSCODER_H

#include <Kelm/Export.h>

#include <string>

namespace Kelm {

// UTF-8 <-> UTF-16. A std::wstring always holds UTF-16 code units, also where
// wchar_t is 32 bits wide (one unit per element), so lengths mean the same everywhere.
//
// Both directions are lossless for local paths:
// - asUTF8 writes an unpaired surrogate in the generalised three-byte form (WTF-8);
// - asUTF16 reads that form back as the surrogate, and turns every other byte that is
//   not valid UTF-8 into U+DC80 + the byte's value (PEP 383 style).
class KELM_API Transcoder {
public:
    static std::string asUTF8(const std::wstring& utf16);
    static std::wstring asUTF16(const std::string& utf8);
};

} // namespace Kelm

#endif

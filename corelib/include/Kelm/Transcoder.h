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
//   not valid UTF-8 into U+DC00 + the byte's value (U+DC80..U+DCFF, PEP 383 style).
// So asUTF16(asUTF8(u)) == u for every unit sequence, and asUTF8(asUTF16(b)) == b for
// valid UTF-8 and WTF-8. Other bytes come back with each escaped byte in the three-byte
// form of its escape unit, which reads back to the same units. A three-byte surrogate
// pair (CESU) is escaped rather than merged. The escape of byte b and the WTF-8 form of
// U+DC00 + b read as the same unit: code that needs the original bytes asks asBytes, and
// code that reads names as bytes (from a file system) reads them with fromBytes, which
// keeps the two apart.
class KELM_API Transcoder {
public:
    static std::string asUTF8(const std::wstring& utf16);
    // The bytes that asUTF16 read: as asUTF8, except that an unpaired U+DC80..U+DCFF is the
    // escape of a byte that was not UTF-8 and becomes that byte again. So a name listed from
    // the file system names the same bytes when it goes back, while asUTF8 stays valid WTF-8.
    static std::string asBytes(const std::wstring& utf16);
    static std::wstring asUTF16(const std::string& utf8);
    // Bytes that name something, read strictly: as asUTF16, except that the three-byte form
    // of U+DC80..U+DCFF, which asBytes never writes, is not valid here and is escaped byte by
    // byte like any other bytes that are not UTF-8. So asBytes(fromBytes(b)) == b for any
    // bytes b, and different bytes never read as the same units.
    static std::wstring fromBytes(const std::string& bytes);
};

} // namespace Kelm

#endif

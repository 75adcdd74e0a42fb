// Text as Jet 4 stores it: UTF-16LE, or the "compressed unicode" form (FF FE marker, then
// one byte per character whose high byte is zero, with 00 bytes toggling to two-byte runs).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace jetwriter {

// Encodes one text value. With allowCompression the compressed form is used when it is
// shorter. A text starting with U+FEFF is always written compressed: uncompressed, its first
// two bytes would read as the compression marker. Throws JetError when such a text holds a
// character the compressed form cannot carry (one whose low byte is zero), and for an
// unpaired surrogate.
std::vector<std::uint8_t> EncodeJetText(std::u16string_view text, bool allowCompression);

// True when every character can appear in the compressed form.
bool IsCompressible(std::u16string_view text);

}  // namespace jetwriter

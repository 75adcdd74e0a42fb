// GBK (code page 936) text: the programs' ANSI text. Conversion happens only at the host
// boundary (file names on disk, the terminal, widgets); code that walks GBK text byte by byte
// steps over a double-byte character as one character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace win::text {

// True for a byte that starts a GBK double-byte character (0x81-0xFE).
inline bool IsLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// Length in bytes of the character starting at s[i]: 2 for a complete double-byte character,
// else 1 (a lead byte at the very end of the text counts as one byte).
inline std::size_t CharLength(std::string_view s, std::size_t i) {
    return (IsLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) ? 2 : 1;
}

// GBK to UTF-8. Bytes that are not valid GBK become U+FFFD.
std::string GbkToUtf8(std::string_view gbk);

// UTF-8 to GBK. A character GBK cannot hold becomes '?', as Windows' ANSI calls do; invalid
// UTF-8 bytes are taken as Latin-1 so that nothing is dropped silently.
std::string Utf8ToGbk(std::string_view utf8);

// True when the UTF-8 text converts to GBK without loss.
bool Utf8FitsGbk(std::string_view utf8);

// UTF-16LE code units to GBK and back (version blocks, shell links, Jet text).
std::string Utf16ToGbk(std::u16string_view utf16);
std::u16string GbkToUtf16(std::string_view gbk);

// ASCII upper-casing that leaves double-byte characters whole (the programs' UpperCase).
std::string UpperAscii(std::string_view gbk);

// Case-insensitive comparison of GBK texts: ASCII letters fold, double-byte characters compare
// byte for byte (Windows' CompareText on the ANSI code page).
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

}  // namespace win::text

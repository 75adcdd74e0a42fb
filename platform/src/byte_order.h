// Little-endian fields of the binary formats the stand-in reads and writes (resource sections,
// version blocks).
#pragma once

#include <cstdint>
#include <string>

#include "platform/win_types.h"

namespace win::detail {

// Reads byte by byte, so p needs no alignment and the host's byte order does not matter. The
// caller makes sure that two bytes are there. The bytes 34 12 give 0x1234.
inline WORD Word(const unsigned char* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }
inline DWORD Dword(const unsigned char* p) {
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would
    // reach the sign bit.
    return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
           (static_cast<DWORD>(p[3]) << 24);
}
inline std::uint64_t Qword(const unsigned char* p) {
    return static_cast<std::uint64_t>(Dword(p)) | (static_cast<std::uint64_t>(Dword(p + 4)) << 32);
}

inline void PutWord(std::string& out, WORD v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}
// Low half first, so that Dword reads back the same value.
inline void PutDword(std::string& out, DWORD v) {
    PutWord(out, static_cast<WORD>(v & 0xFFFF));
    PutWord(out, static_cast<WORD>(v >> 16));
}
inline void PutQword(std::string& out, std::uint64_t v) {
    PutDword(out, static_cast<DWORD>(v));
    PutDword(out, static_cast<DWORD>(v >> 32));
}

}  // namespace win::detail

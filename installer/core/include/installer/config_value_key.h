// The key of the credential values in the product's conf\config.ini. The writer of the file
// and its reader must use the same eight bytes: files written by an earlier installation are
// only readable with the key they were written with, so the value never changes.
#pragma once

#include <array>

namespace installer {

inline constexpr std::array<unsigned char, 8> ConfigValueKey = {0x5A, 0x3C, 0x96, 0xE1, 0x27, 0xB4, 0x4F, 0xD8};

}  // namespace installer

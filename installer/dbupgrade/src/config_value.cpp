/*
 * Turns pairs of hex digits back into text by XOR with a repeating key; an odd last character is
 * ignored.
 */
#include "dbupgrade/config_value.h"

#include "installer/config_value_key.h"

namespace dbupgrade {
namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::string DecodeConfigValue(const std::string& stored) {
    std::string plain;
    std::size_t keyPos = 0;
    for (std::size_t i = 0; i + 1 < stored.size(); i += 2) {
        const int high = HexDigit(stored[i]);
        const int low = HexDigit(stored[i + 1]);
        if (high >= 0 && low >= 0)
            plain += static_cast<char>((high * 16 + low) ^ installer::ConfigValueKey[keyPos]);
        // The key moves on after a skipped pair too, so one bad pair does not shift the decoding
        // of the next.
        keyPos = (keyPos + 1) % installer::ConfigValueKey.size();
    }
    return plain;
}

}  // namespace dbupgrade

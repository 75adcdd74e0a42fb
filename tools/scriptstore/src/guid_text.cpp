/*
 * Makes random GUIDs in braced text form and checks text against that form. The check looks at the
 * shape alone: it accepts lower-case digits and ignores the version and variant bits.
 */
#include "jetwriter/guid_text.h"

#include <cctype>
#include <random>

namespace jetwriter {

std::string NewGuidText() {
    std::random_device device;
    unsigned char bytes[16];
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(device() & 0xFF);
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // variant 1
    static const char* hex = "0123456789ABCDEF";
    std::string text = "{";
    for (int i = 0; i < 16; ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give digit groups of 8, 4, 4, 4 and 12.
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += hex[bytes[i] >> 4];
        text += hex[bytes[i] & 0x0F];
    }
    return text + "}";
}

bool IsGuidText(std::string_view text) {
    static constexpr std::string_view pattern = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
    if (text.size() != pattern.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (pattern[i] == 'X') {
            // A negative char would be undefined behaviour in isxdigit, hence the cast.
            if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
        } else if (text[i] != pattern[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace jetwriter

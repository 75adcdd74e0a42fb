/*
 * Tests for a closing backslash and adds one where it is missing.
 */
#include "common/path_text.h"

#include "platform/gbk.h"

namespace common {

bool EndsWithBackslash(const std::string& text) {
    bool ends = false;
    // Goes character by character because the second byte of a GBK character can equal the
    // backslash code, 0x5C.
    for (std::size_t i = 0; i < text.size();) {
        std::size_t len = win::text::CharLength(text, i);
        ends = len == 1 && text[i] == '\\';
        i += len;
    }
    return ends;
}

std::string IncludeTrailingBackslash(const std::string& text) {
    return EndsWithBackslash(text) ? text : text + "\\";
}

}  // namespace common

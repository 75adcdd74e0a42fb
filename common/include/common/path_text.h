// Path text helpers shared by both programs (GBK-aware).
#pragma once

#include <string>

namespace common {

// True when the text's last character is a backslash; the second byte of a GBK double-byte
// character (which may be 0x5C) is not one.
bool EndsWithBackslash(const std::string& text);

// The text with a backslash appended unless it already ends in one.
std::string IncludeTrailingBackslash(const std::string& text);

}  // namespace common

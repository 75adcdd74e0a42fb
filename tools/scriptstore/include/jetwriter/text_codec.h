// Conversions between the encodings the tool meets: GBK script files (code page 936),
// UTF-8 host names and list files, and the UTF-16 that the store holds.
#pragma once

#include <string>
#include <string_view>

namespace jetwriter {

// Throw JetError naming the byte offset of the first malformed sequence.
std::u16string GbkToUtf16(std::string_view gbk);
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace jetwriter

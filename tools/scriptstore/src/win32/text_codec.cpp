// Text conversion with the system's code pages (the vendor tool's Linux form uses iconv).
#include "jetwriter/text_codec.h"

#include <windows.h>

#include "jetwriter/jet_error.h"

namespace jetwriter {
namespace {

std::u16string ToUtf16(UINT codePage, std::string_view text, const char* what) {
    // The API fails on a length of zero, so without this an empty text would be reported as
    // invalid.
    if (text.empty()) return {};
    // With no output buffer the call only measures. The explicit length leaves out a terminator,
    // and MB_ERR_INVALID_CHARS turns malformed input into a result of 0 instead of replacement
    // characters.
    const int n = ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                        nullptr, 0);
    if (n <= 0) throw JetError(std::string("invalid ") + what);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), wide.data(), n);
    // wchar_t has 16 bits on Windows, so units are copied one to one and surrogate pairs stay
    // intact.
    return std::u16string(wide.begin(), wide.end());
}

}  // namespace

std::u16string GbkToUtf16(std::string_view gbk) { return ToUtf16(936, gbk, "GBK text"); }

std::u16string Utf8ToUtf16(std::string_view utf8) { return ToUtf16(CP_UTF8, utf8, "UTF-8 text"); }

std::string Utf16ToUtf8(std::u16string_view text) {
    if (text.empty()) return {};
    const std::wstring wide(text.begin(), text.end());
    // Counts UTF-8 bytes, not characters: a lone U+20AC gives 3. WC_ERR_INVALID_CHARS makes an
    // unpaired surrogate fail.
    const int n = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), static_cast<int>(wide.size()),
                                        nullptr, 0, nullptr, nullptr);
    if (n <= 0) throw JetError("invalid UTF-16 text");
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                          nullptr, nullptr);
    return out;
}

}  // namespace jetwriter

// GBK conversions through the system's code page 936 tables.
#include "platform/gbk.h"

#include <string>

#include "system_calls.h"

namespace win::text {

namespace {

constexpr UINT kGbk = 936;

// Sizes first, then converts: the call without a buffer returns the number of UTF-16 units, and
// the second call fills a string of exactly that length. Empty input returns early because the
// system treats a length of zero as an error. A failed conversion also gives an empty string.
std::u16string Widen(UINT codePage, std::string_view in, DWORD flags) {
    if (in.empty()) return {};
    int n = ::MultiByteToWideChar(codePage, flags, in.data(), static_cast<int>(in.size()), nullptr, 0);
    if (n <= 0) return {};
    std::u16string out(static_cast<std::size_t>(n), u'\0');
    ::MultiByteToWideChar(codePage, flags, in.data(), static_cast<int>(in.size()), reinterpret_cast<wchar_t*>(out.data()), n);
    return out;
}

// The reverse of Widen, by the same two calls. The three UTF-8 bytes E4 B8 AD widen to the single
// unit U+4E2D, which narrows to the two GBK bytes D6 D0.
std::string Narrow(UINT codePage, std::u16string_view in, BOOL* lossy) {
    if (in.empty()) return {};
    const wchar_t* wide = reinterpret_cast<const wchar_t*>(in.data());
    // The default character and the loss report are not allowed for UTF-8.
    BOOL* used = codePage == CP_UTF8 ? nullptr : lossy;
    const char* fallback = codePage == CP_UTF8 ? nullptr : "?";
    int n = ::WideCharToMultiByte(codePage, 0, wide, static_cast<int>(in.size()), nullptr, 0, fallback, used);
    if (n <= 0) return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(codePage, 0, wide, static_cast<int>(in.size()), out.data(), n, fallback, used);
    return out;
}

bool IsValidUtf8(std::string_view s) {
    return s.empty() || ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), static_cast<int>(s.size()),
                                              nullptr, 0) > 0;
}

}  // namespace

std::string GbkToUtf8(std::string_view gbk) {
    // Bytes that are no GBK character come out as U+FFFD (the system's replacement).
    return Narrow(CP_UTF8, GbkToUtf16(gbk), nullptr);
}

std::string Utf8ToGbk(std::string_view utf8) {
    std::u16string wide;
    if (IsValidUtf8(utf8)) {
        wide = Widen(CP_UTF8, utf8, 0);
    } else {
        // The unsigned type matters: byte D6 must become U+00D6, while a signed char would be
        // extended to U+FFD6.
        for (unsigned char c : utf8) wide.push_back(static_cast<char16_t>(c));  // Latin-1: nothing is dropped
    }
    BOOL lossy = FALSE;
    return Narrow(kGbk, wide, &lossy);
}

// The converted text is thrown away and the loss flag alone decides. Empty text fits, since Narrow
// returns before it touches the flag.
bool Utf8FitsGbk(std::string_view utf8) {
    if (!IsValidUtf8(utf8)) return false;
    BOOL lossy = FALSE;
    Narrow(kGbk, Widen(CP_UTF8, utf8, 0), &lossy);
    return !lossy;
}

std::string Utf16ToGbk(std::u16string_view utf16) {
    BOOL lossy = FALSE;
    return Narrow(kGbk, utf16, &lossy);
}

std::u16string GbkToUtf16(std::string_view gbk) { return Widen(kGbk, gbk, 0); }

}  // namespace win::text

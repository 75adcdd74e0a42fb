/*
 * Converts text between GBK (code page 936), UTF-8 and UTF-16 with iconv. The public functions
 * choose the encodings and a replacement, and Convert does the work, putting the replacement where
 * input is malformed or has no counterpart. Between GBK and UTF-8, pure ASCII is returned as it
 * is, since its bytes are the same in both. Each conversion opens and closes its own converter, so
 * calls share no state.
 */
#include "platform/gbk.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace win::text {

namespace {

// One iconv conversion; on an invalid or unconvertible sequence the caller's replacement for
// one input unit of width `skip` is appended and the conversion goes on.
std::string Convert(const char* to, const char* from, std::string_view in, std::string_view replacement,
                    std::size_t skip, bool* lossless = nullptr) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv cannot convert text");
    std::string out;
    out.reserve(in.size() * 2 + 4);
    // iconv's signature wants a non-const pointer, though it does not change the input.
    char* src = const_cast<char*>(in.data());
    std::size_t left = in.size();
    char buffer[4096];
    if (lossless) *lossless = true;
    while (left > 0) {
        char* dst = buffer;
        std::size_t room = sizeof buffer;
        std::size_t r = iconv(cd, &src, &left, &dst, &room);
        // Whatever was converted before an error is kept; iconv has already moved src and left
        // past it.
        out.append(buffer, dst - buffer);
        if (r == static_cast<std::size_t>(-1)) {
            // The output buffer was merely full; the next round empties it and continues from src.
            if (errno == E2BIG) continue;
            // EILSEQ or EINVAL (truncated at the end): replace one unit and go on.
            if (lossless) *lossless = false;
            out.append(replacement);
            // Limited to what remains, since left is unsigned and would wrap past zero.
            std::size_t step = skip < left ? skip : left;
            if (errno == EILSEQ && std::string_view(from) == "UTF-8") {
                // Skip a whole UTF-8 sequence when it is well formed but not representable.
                unsigned char c = static_cast<unsigned char>(*src);
                // The first byte gives the length: a character starting with 0xF0 is skipped as
                // four bytes and leaves one replacement, not four.
                std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
                step = len < left ? len : left;
            }
            src += step;
            left -= step;
        }
    }
    iconv_close(cd);
    return out;
}

bool IsValidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The top bits of the first byte give the length, 1 to 4; 0 marks a byte that cannot start
        // a character.
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > s.size()) return false;
        for (std::size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += len;
    }
    return true;
}

}  // namespace

std::string GbkToUtf8(std::string_view gbk) {
    bool ascii = true;
    for (char c : gbk) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) return std::string(gbk);
    return Convert("UTF-8", "CP936", gbk, "\xEF\xBF\xBD", 1);
}

std::string Utf8ToGbk(std::string_view utf8) {
    bool ascii = true;
    for (char c : utf8) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) return std::string(utf8);
    if (!IsValidUtf8(utf8)) {
        // Not UTF-8 at all: keep the bytes as Latin-1 characters, each unrepresentable one as '?'.
        std::string latin;
        for (char c : utf8) {
            unsigned char u = static_cast<unsigned char>(c);
            if (u < 0x80) latin += c;
            else {
                // Writes the byte as the two-byte UTF-8 form of the same code point: 0xE9 becomes
                // C3 A9.
                latin += static_cast<char>(0xC0 | (u >> 6));
                latin += static_cast<char>(0x80 | (u & 0x3F));
            }
        }
        return Convert("CP936", "UTF-8", latin, "?", 1);
    }
    return Convert("CP936", "UTF-8", utf8, "?", 1);
}

// The converted text is thrown away; only the flag, cleared at the first replacement, matters.
bool Utf8FitsGbk(std::string_view utf8) {
    if (!IsValidUtf8(utf8)) return false;
    bool lossless = true;
    Convert("CP936", "UTF-8", utf8, "?", 1, &lossless);
    return lossless;
}

std::string Utf16ToGbk(std::u16string_view utf16) {
    // Views the units as raw bytes, which is UTF-16LE on a little-endian machine; the skip of 2
    // below is one unit.
    std::string_view bytes(reinterpret_cast<const char*>(utf16.data()), utf16.size() * 2);
    return Convert("CP936", "UTF-16LE", bytes, "?", 2);
}

std::u16string GbkToUtf16(std::string_view gbk) {
    // The replacement is U+FFFD with its low byte first, two bytes long, so the output still
    // divides into whole units.
    std::string bytes = Convert("UTF-16LE", "CP936", gbk, "\xFD\xFF", 1);
    std::u16string out(bytes.size() / 2, u'\0');
    // Joins low and high byte whatever the machine's byte order: 2D 4E gives 0x4E2D.
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                       (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    return out;
}

}  // namespace win::text

/*
 * Converts between GBK, UTF-8 and UTF-16 through one iconv template. Input is converted strictly:
 * a bad sequence throws instead of being replaced or dropped. UTF-16 passes through iconv as
 * little-endian bytes, whatever the byte order of the host.
 */
#include "jetwriter/text_codec.h"

#include <cerrno>
#include <iconv.h>

#include "jetwriter/jet_error.h"

namespace jetwriter {
namespace {

// Converts with iconv; a malformed or truncated sequence is reported by its byte offset.
template <typename Out>
Out Convert(const char* to, const char* from, const char* input, std::size_t length, const char* what) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) throw JetError(std::string("no converter from ") + from + " to " + to);
    // Four output bytes for each input byte exceed what these conversions need, so a single iconv
    // call is enough and no loop for a full buffer is required. The 8 keeps the buffer from being
    // empty for empty input.
    std::string buffer(length * 4 + 8, '\0');
    char* in = const_cast<char*>(input);
    std::size_t inLeft = length;
    char* out = buffer.data();
    std::size_t outLeft = buffer.size();
    std::size_t rc = iconv(cd, &in, &inLeft, &out, &outLeft);
    // Saved before iconv_close, which may change errno.
    int error = errno;
    iconv_close(cd);
    if (rc == static_cast<std::size_t>(-1)) {
        // On an error iconv leaves in at the start of the offending sequence.
        std::size_t offset = static_cast<std::size_t>(in - input);
        throw JetError(std::string(error == EINVAL ? "truncated " : "invalid ") + what + " at byte " +
                       std::to_string(offset));
    }
    std::size_t produced = buffer.size() - outLeft;
    Out result;
    using Unit = typename Out::value_type;
    result.resize(produced / sizeof(Unit));
    for (std::size_t i = 0; i < result.size(); ++i) {
        if constexpr (sizeof(Unit) == 2)
            result[i] = static_cast<Unit>(static_cast<unsigned char>(buffer[2 * i]) |
                                          (static_cast<unsigned char>(buffer[2 * i + 1]) << 8));
        else
            result[i] = static_cast<Unit>(buffer[i]);
    }
    return result;
}

}  // namespace

std::u16string GbkToUtf16(std::string_view gbk) {
    return Convert<std::u16string>("UTF-16LE", "CP936", gbk.data(), gbk.size(), "GBK text");
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
    return Convert<std::u16string>("UTF-16LE", "UTF-8", utf8.data(), utf8.size(), "UTF-8 text");
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string bytes;
    // Low byte first, to match "UTF-16LE". Offsets in an error therefore count bytes, two for each
    // unit.
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return Convert<std::string>("UTF-8", "UTF-16LE", bytes.data(), bytes.size(), "UTF-16 text");
}

}  // namespace jetwriter

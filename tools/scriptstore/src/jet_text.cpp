#include "jetwriter/jet_text.h"

#include "jetwriter/jet_error.h"

namespace jetwriter {
namespace {

constexpr char16_t kByteOrderMark = 0xFEFF;

// A character fits the one-byte run when its high byte is zero; a zero low byte can never be
// written inside the compressed form, since a 00 byte there switches between the runs.
bool OneByte(char16_t c) { return (c & 0xFF00) == 0 && c != 0; }

void CheckSurrogates(std::u16string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
                ++i;
                continue;
            }
            throw JetError("text holds an unpaired surrogate at character " + std::to_string(i));
        }
        if (c >= 0xDC00 && c <= 0xDFFF)
            throw JetError("text holds an unpaired surrogate at character " + std::to_string(i));
    }
}

std::vector<std::uint8_t> Plain(std::u16string_view text) {
    std::vector<std::uint8_t> out;
    out.reserve(text.size() * 2);
    for (char16_t c : text) {
        out.push_back(static_cast<std::uint8_t>(c & 0xFF));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return out;
}

std::vector<std::uint8_t> Compressed(std::u16string_view text) {
    std::vector<std::uint8_t> out{0xFF, 0xFE};
    bool oneByteRun = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (OneByte(c)) {
            // Leaving a two-byte run costs a byte; it pays only for two or more one-byte
            // characters in a row.
            if (!oneByteRun && i + 1 < text.size() && OneByte(text[i + 1])) {
                out.push_back(0);
                oneByteRun = true;
            }
        } else if (oneByteRun) {
            out.push_back(0);
            oneByteRun = false;
        }
        if (oneByteRun) {
            out.push_back(static_cast<std::uint8_t>(c));
        } else {
            out.push_back(static_cast<std::uint8_t>(c & 0xFF));
            out.push_back(static_cast<std::uint8_t>(c >> 8));
        }
    }
    return out;
}

}  // namespace

bool IsCompressible(std::u16string_view text) {
    for (char16_t c : text)
        if ((c & 0x00FF) == 0) return false;
    return true;
}

std::vector<std::uint8_t> EncodeJetText(std::u16string_view text, bool allowCompression) {
    CheckSurrogates(text);
    bool mustCompress = !text.empty() && text.front() == kByteOrderMark;
    if (mustCompress && !IsCompressible(text))
        throw JetError(
            "text starts with U+FEFF and holds a character whose low byte is zero; "
            "the file format cannot store that combination");
    if (!(mustCompress || allowCompression) || !IsCompressible(text)) return Plain(text);
    std::vector<std::uint8_t> compressed = Compressed(text);
    if (mustCompress || compressed.size() < text.size() * 2) return compressed;
    return Plain(text);
}

}  // namespace jetwriter

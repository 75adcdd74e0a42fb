#include "archive/entry_names.h"

#include "platform/gbk.h"

namespace archive {

bool IsValidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t extra;
        char32_t min;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1, min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, min = 0x10000;
        } else {
            return false;
        }
        if (i + extra >= s.size()) return false;
        char32_t cp = c & (0x3F >> extra);
        for (std::size_t k = 1; k <= extra; ++k) {
            unsigned char t = static_cast<unsigned char>(s[i + k]);
            if ((t & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (t & 0x3F);
        }
        // Overlong forms, surrogates and code points beyond Unicode are not UTF-8.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

std::string DecodeEntryName(std::string_view raw, bool utf8Flag) {
    // Without the flag the bytes are in the machine's code page, even when they also happen to
    // read as UTF-8 (many short GBK names do): guessing would turn "目录" into other characters.
    if (utf8Flag) return win::text::Utf8ToGbk(raw);
    return std::string(raw);
}

std::optional<EntryPath> SafeEntryPath(std::string_view name) {
    EntryPath result;
    if (name.empty()) return std::nullopt;
    if (name[0] == '/' || name[0] == '\\') return std::nullopt;  // absolute
    std::string current;
    bool lastWasSeparator = false;
    auto finish = [&]() -> bool {
        if (current == "..") return false;
        if (!current.empty() && current != ".") result.components.push_back(current);
        current.clear();
        return true;
    };
    for (std::size_t i = 0; i < name.size();) {
        std::size_t len = win::text::CharLength(name, i);
        lastWasSeparator = false;
        if (len == 1) {
            char c = name[i];
            if (c == ':') return std::nullopt;  // drive letters and alternate data streams
            if (c == '/' || c == '\\') {
                if (!finish()) return std::nullopt;
                lastWasSeparator = true;
                i += len;
                continue;
            }
        }
        current.append(name.substr(i, len));
        i += len;
    }
    if (!finish()) return std::nullopt;
    if (result.components.empty()) return std::nullopt;
    result.isDirectory = lastWasSeparator;
    return result;
}

}  // namespace archive

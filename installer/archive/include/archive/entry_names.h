// Entry names of ZIP archives as this system sees them: decoded to GBK, split at '/' and '\'
// only after decoding, and refused when they could lead outside the destination folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace archive {

// The raw name bytes as text: UTF-8 when the entry says so or when the bytes are valid UTF-8,
// otherwise GBK (what Windows tools of this market write). The result is GBK.
std::string DecodeEntryName(std::string_view raw, bool utf8Flag);

// True when the bytes are well-formed UTF-8 (plain ASCII included).
bool IsValidUtf8(std::string_view bytes);

struct EntryPath {
    std::vector<std::string> components;  // GBK, none empty, none "." or ".."
    bool isDirectory = false;             // the name ended with a separator
};

// Splits a decoded (GBK) name into its components. Nothing when the name is absolute, has a
// drive letter, a ".." component, a colon anywhere, or no component at all.
std::optional<EntryPath> SafeEntryPath(std::string_view gbkName);

}  // namespace archive

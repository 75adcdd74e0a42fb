// Entry names of ZIP archives as this system sees them: decoded to GBK, split at '/' and '\'
// only after decoding, and refused when they could lead outside the destination folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace archive {

// The raw name bytes as text: UTF-8 when the entry says so (the UTF-8 flag, or an Info-ZIP
// Unicode Path field that matches the raw name, which the reader turns into a UTF-8 name with
// the flag), otherwise GBK, the machine's code page, also when the bytes happen to be valid
// UTF-8 too. The result is GBK.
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

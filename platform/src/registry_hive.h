// The in-memory form of one registry hive: a tree of keys, each with its values.
//
// Names are GBK bytes as the programs hold them. Lookups ignore ASCII letter case; a key or value
// keeps the spelling it was created with. Subkeys are kept sorted by their folded name, values in
// the order they were created.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win_types.h"

namespace win::registry {

// A GBK double-byte character: a lead byte 0x81-0xFE followed by a trail byte 0x40-0xFE other
// than 0x7F. Text that is not valid GBK is taken byte by byte, the same way when it is split
// into key names as when the hive file is read back, so neither side ever pairs a lone lead
// byte differently from the other.
inline bool IsPairAt(std::string_view s, std::size_t i) {
    auto lead = static_cast<unsigned char>(s[i]);
    if (lead < 0x81 || lead > 0xFE || i + 1 >= s.size()) return false;
    auto trail = static_cast<unsigned char>(s[i + 1]);
    return trail >= 0x40 && trail <= 0xFE && trail != 0x7F;
}

// The comparison form of a name: ASCII letters upper-cased, double-byte characters unchanged.
std::string FoldName(std::string_view name);

// Splits a key path at backslashes that are not part of a double-byte character. Empty parts
// (doubled or trailing backslashes) are dropped.
std::vector<std::string> SplitKeyPath(std::string_view path);

// True when the last character of the name is a lone lead byte: joined to a following
// backslash or bracket it would read back as one double-byte character.
bool EndsWithLoneLeadByte(std::string_view name);

struct Value {
    std::string name;  // "" is the key's default value
    DWORD type = 0;
    std::string data;  // the raw bytes, as RegSetValueExA stored them
};

struct Key {
    std::string name;
    std::vector<Value> values;                              // creation order
    std::map<std::string, std::unique_ptr<Key>> subkeys;    // by FoldName

    Key() = default;
    explicit Key(std::string keyName) : name(std::move(keyName)) {}

    Key* FindSubkey(std::string_view subName);
    const Key* FindSubkey(std::string_view subName) const;
    // The existing subkey of that name, or a new one with this spelling; created tells which.
    Key& AddSubkey(std::string_view subName, bool* created = nullptr);
    bool RemoveSubkey(std::string_view subName);

    Value* FindValue(std::string_view valueName);
    const Value* FindValue(std::string_view valueName) const;
    // Replaces the data and type of an existing value (keeping its place and spelling) or
    // appends a new one.
    void SetValue(std::string_view valueName, DWORD type, std::string data);
    bool RemoveValue(std::string_view valueName);
};

// The key at path below root, or nullptr.
Key* FindPath(Key& root, const std::vector<std::string>& path);
const Key* FindPath(const Key& root, const std::vector<std::string>& path);

}  // namespace win::registry

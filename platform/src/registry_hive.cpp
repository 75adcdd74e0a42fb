/*
 * Implements the key tree: splitting paths into names, finding names without regard to ASCII case,
 * and adding or removing subkeys and values. SplitKeyPath yields the names that FindPath follows
 * one level at a time through FindSubkey. Nothing here locks, so callers have to keep other
 * threads away from the tree.
 */
#include "registry_hive.h"

#include <algorithm>

#include "platform/gbk.h"

namespace win::registry {

std::string FoldName(std::string_view name) { return text::UpperAscii(name); }

std::vector<std::string> SplitKeyPath(std::string_view path) {
    std::vector<std::string> parts;
    std::string current;
    for (std::size_t i = 0; i < path.size();) {
        // The trail byte of a pair may itself be 0x5C, the backslash. Taking both bytes at once
        // keeps 0x81 0x5C inside one name.
        if (IsPairAt(path, i)) {
            current.append(path.substr(i, 2));
            i += 2;
            continue;
        }
        if (path[i] == '\\') {
            if (!current.empty()) parts.push_back(std::move(current));
            current.clear();
        } else {
            current += path[i];
        }
        ++i;
    }
    if (!current.empty()) parts.push_back(std::move(current));
    return parts;
}

bool EndsWithLoneLeadByte(std::string_view name) {
    bool lone = false;
    // Scans from the start, because only the bytes before it show whether the last byte is a trail
    // byte: 81 81 is one pair, while 81 81 81 ends in a lone lead byte.
    for (std::size_t i = 0; i < name.size();) {
        std::size_t len = IsPairAt(name, i) ? 2 : 1;
        lone = len == 1 && static_cast<unsigned char>(name[i]) >= 0x81 && static_cast<unsigned char>(name[i]) <= 0xFE;
        i += len;
    }
    return lone;
}

Key* Key::FindSubkey(std::string_view subName) {
    auto it = subkeys.find(FoldName(subName));
    return it == subkeys.end() ? nullptr : it->second.get();
}

const Key* Key::FindSubkey(std::string_view subName) const {
    auto it = subkeys.find(FoldName(subName));
    return it == subkeys.end() ? nullptr : it->second.get();
}

Key& Key::AddSubkey(std::string_view subName, bool* created) {
    auto [it, inserted] = subkeys.try_emplace(FoldName(subName));
    // The map entry starts with a null pointer and is filled here. If the allocation throws during
    // a change, ChangeHive discards the whole tree.
    if (inserted) it->second = std::make_unique<Key>(std::string(subName));
    if (created) *created = inserted;
    return *it->second;
}

bool Key::RemoveSubkey(std::string_view subName) { return subkeys.erase(FoldName(subName)) > 0; }

Value* Key::FindValue(std::string_view valueName) {
    // The pointer returned goes into the vector, so it is good only until a value is added or
    // removed.
    for (Value& v : values)
        if (text::EqualsIgnoreCase(v.name, valueName)) return &v;
    return nullptr;
}

const Value* Key::FindValue(std::string_view valueName) const {
    for (const Value& v : values)
        if (text::EqualsIgnoreCase(v.name, valueName)) return &v;
    return nullptr;
}

void Key::SetValue(std::string_view valueName, DWORD type, std::string data) {
    if (Value* existing = FindValue(valueName)) {
        existing->type = type;
        existing->data = std::move(data);
        return;
    }
    values.push_back(Value{std::string(valueName), type, std::move(data)});
}

bool Key::RemoveValue(std::string_view valueName) {
    auto it = std::find_if(values.begin(), values.end(),
                           [&](const Value& v) { return text::EqualsIgnoreCase(v.name, valueName); });
    if (it == values.end()) return false;
    // Later values move down one place, which also shifts their enumeration indexes.
    values.erase(it);
    return true;
}

Key* FindPath(Key& root, const std::vector<std::string>& path) {
    // An empty path returns the root itself.
    Key* key = &root;
    for (const std::string& part : path) {
        key = key->FindSubkey(part);
        if (!key) return nullptr;
    }
    return key;
}

const Key* FindPath(const Key& root, const std::vector<std::string>& path) {
    const Key* key = &root;
    for (const std::string& part : path) {
        key = key->FindSubkey(part);
        if (!key) return nullptr;
    }
    return key;
}

}  // namespace win::registry

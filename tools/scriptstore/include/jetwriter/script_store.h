// The script store: table sql_script of numbered upgrade scripts, as the installer reads it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace jetwriter {

struct ScriptRow {
    std::int32_t serialNum{0};
    bool isCommited{true};
    std::optional<std::u16string> content;      // s_content (memo); nullopt is NULL
    std::optional<std::u16string> guid;         // s_guid, Text(255)
    std::optional<std::u16string> description;  // s_dec, Text(255)
};

inline constexpr const char* kScriptTable = "sql_script";

// The store as a file image, rows in the given order.
std::vector<std::uint8_t> BuildScriptStore(const std::vector<ScriptRow>& rows);

// Writes the store to a host path. The file appears whole or not at all: it is written beside
// the target and renamed over it, so a failed run leaves an earlier store untouched.
void WriteScriptStore(const std::string& path, const std::vector<ScriptRow>& rows);

}  // namespace jetwriter

/*
 * Reads the descriptive strings of a file's version resource into a VersionStrings. The block is
 * loaded whole, its translation entry gives the path prefix of the string table, and each key of
 * the table below is looked up under that prefix and stored through its member pointer. A file
 * without a version block yields false, while a block that lacks single values still yields true.
 */
#include "common/version_info.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "platform/files.h"
#include "platform/version.h"

namespace common {

const std::array<VersionKey, 10> kVersionKeys = {{
    {"ProductName", &VersionStrings::ProductName},
    {"ProductVersion", &VersionStrings::ProductVersion},
    {"FileDescription", &VersionStrings::FileDescription},
    {"LegalCopyright", &VersionStrings::LegalCopyright},
    {"FileVersion", &VersionStrings::FileVersion},
    {"CompanyName", &VersionStrings::CompanyName},
    {"LegalTradeMarks", &VersionStrings::LegalTradeMarks},
    {"InternalName", &VersionStrings::InternalName},
    {"OriginalFileName", &VersionStrings::OriginalFileName},
    {"Comments", &VersionStrings::Comments},
}};

namespace {

// The file's version block in a buffer of the size the platform asks for; empty when none.
std::vector<char> LoadBlock(const std::string& fileName) {
    win::DWORD handle = 0;
    const win::DWORD size = win::GetFileVersionInfoSizeA(fileName.c_str(), &handle);
    if (size == 0) return {};
    std::vector<char> block(size, '\0');
    if (!win::GetFileVersionInfoA(fileName.c_str(), handle, size, block.data())) return {};
    return block;
}

// Uses the first translation pair, language in the low word and code page in the high word. The
// bytes 04 08 A8 03 load as 0x03A80804 and give "\StringFileInfo\080403A8\". Returns empty when
// the block has no complete pair.
std::string PrefixOf(const std::vector<char>& block) {
    void* value = nullptr;
    win::UINT length = 0;
    if (block.empty() || !win::VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length) ||
        length < 4)
        return {};
    win::DWORD entry = 0;
    std::memcpy(&entry, value, sizeof entry);
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "\\StringFileInfo\\%04X%04X\\", static_cast<unsigned>(entry & 0xFFFF),
                  static_cast<unsigned>(entry >> 16));
    return prefix;
}

}  // namespace

std::string GetStringFileInfoPrefix(const std::string& fileName) { return PrefixOf(LoadBlock(fileName)); }

bool ReadVersionInfo(const std::string& fileName, VersionStrings& strings, const std::string& legalCopyrightFallback) {
    if (!win::FileExists(fileName)) return false;
    try {
        // VerQueryValueA hands back pointers into this buffer, so it has to outlive the loop.
        std::vector<char> block = LoadBlock(fileName);
        if (block.empty()) return false;
        // Without a translation there is no string table to name: every value reads as empty.
        const std::string prefix = PrefixOf(block);
        for (const VersionKey& k : kVersionKeys) {
            std::string value;
            void* text = nullptr;
            win::UINT length = 0;
            // A key without a value is found with length 0: it reads as empty.
            if (!prefix.empty() && win::VerQueryValueA(block.data(), (prefix + k.key).c_str(), &text, &length) &&
                text != nullptr && length > 0)
                value = static_cast<const char*>(text);
            // The two defaults apply only once a block was loaded; on the earlier false returns
            // the caller's strings stay untouched.
            if (value.empty() && k.field == &VersionStrings::LegalCopyright) value = legalCopyrightFallback;
            if (value.empty() && k.field == &VersionStrings::Comments) value = "beta";
            strings.*(k.field) = std::move(value);
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace common

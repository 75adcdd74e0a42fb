// Reading a program's own version block: the version strings, among them the Comments value
// that holds the build settings.
#pragma once

#include <array>
#include <string>

namespace common {

// The ten version strings (GBK), empty until ReadVersionInfo fills them.
struct VersionStrings {
    std::string ProductName;
    std::string ProductVersion;
    std::string FileDescription;
    std::string LegalCopyright;
    std::string FileVersion;
    std::string CompanyName;
    std::string LegalTradeMarks;
    std::string InternalName;
    std::string OriginalFileName;
    std::string Comments;
};

// The key each field is read from, in reading order. Two spellings differ from the block's
// ("LegalTrademarks", "OriginalFilename"); keys match without regard to case.
struct VersionKey {
    const char* key;
    std::string VersionStrings::*field;
};
extern const std::array<VersionKey, 10> kVersionKeys;

// "\StringFileInfo\" + language and code page of the first translation entry as eight
// uppercase hex digits + "\"; empty when the file has no version block or no translation.
std::string GetStringFileInfoPrefix(const std::string& fileName);

// Fills `strings` from the file's version block. False, with nothing changed, when the file
// does not exist or has no version block; false also when the read fails midway (the fields
// read so far keep their new values). A value the block does not hold reads as empty. An empty
// LegalCopyright takes `legalCopyrightFallback` (the launcher passes its maker text, the
// installer nothing); an empty Comments becomes "beta".
bool ReadVersionInfo(const std::string& fileName, VersionStrings& strings,
                     const std::string& legalCopyrightFallback = std::string());

}  // namespace common

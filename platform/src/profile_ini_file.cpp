/*
 * Reads and writes typed settings in one INI file through the private-profile calls, which get the
 * stored file name each time; no file text is held between calls. Integers and booleans are
 * layered on ReadString and WriteString, with ParseInteger deciding whether a text counts as a
 * number. Lists of sections and keys come from ReadList, and the existence checks work on those
 * lists. Reads fall back to the caller's default, while a write or delete that fails throws
 * std::runtime_error.
 */
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/gbk.h"
#include "platform/profile.h"

namespace win {

namespace {

// The class library's read buffer: values longer than 2047 bytes are cut.
constexpr DWORD kValueBufferSize = 2048;

// The whole-number syntax of the class library: optional blanks and sign, decimal digits, or
// hexadecimal after "$" or "0x". Nothing for anything else or a number outside the int range.
std::optional<int> ParseInteger(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    bool negative = false;
    // The sign is consumed before the prefix test, so "-$10" gives -16, while "$-10" fails at the
    // '-'.
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    int base = 10;
    if (i < s.size() && s[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // Nothing is left after the blanks, sign or prefix: "", "-", "$" and "0x" are not numbers.
    if (i == s.size()) return std::nullopt;
    unsigned long long magnitude = 0;
    for (; i < s.size(); ++i) {
        char c = s[i];
        int digit = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : 99;
        // The 99 for a non-digit fails in both bases, and 'a' to 'f' fail in base 10. Trailing
        // blanks are refused here too.
        if (digit >= base) return std::nullopt;
        magnitude = magnitude * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
        // Checking after each digit keeps the 64-bit product from overflowing, however long the
        // text is.
        if (magnitude > 0xFFFFFFFFull) return std::nullopt;
    }
    long long value;
    if (base == 16) {
        // Hexadecimal fills all 32 bits: $FFFFFFFF is -1.
        value = static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude));
        if (negative) value = -value;
    } else {
        value = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
    }
    // The range test comes after the sign, so -2147483648 passes and 2147483648 does not.
    // "-$80000000" negates to 2147483648 and is refused as well.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(value);
}

// A NUL-separated list as the private-profile calls give it; grows the buffer until the whole
// list fits (a cut list comes back with size - 2).
std::vector<std::string> ReadList(LPCSTR section, const std::string& fileName) {
    std::vector<char> buffer(16384);
    DWORD n;
    for (;;) {
        DWORD size = static_cast<DWORD>(buffer.size());
        n = GetPrivateProfileStringA(section, nullptr, nullptr, buffer.data(), size, fileName.c_str());
        // A list that exactly fills the buffer looks the same as a cut one and just costs another
        // round. The size grows fourfold from 16 KB and stops at 1 GB, so the loop ends.
        if (n != size - 2 || buffer.size() >= (1u << 30)) break;
        buffer.resize(buffer.size() * 4);
    }
    std::vector<std::string> names;
    for (DWORD i = 0; i < n;) {
        std::string name(buffer.data() + i);
        // Steps over the name and its NUL: "ab" at offset 0 puts the next name at offset 3.
        i += static_cast<DWORD>(name.size()) + 1;
        if (!name.empty()) names.push_back(std::move(name));
    }
    return names;
}

[[noreturn]] void RaiseWriteError(const std::string& fileName) {
    throw std::runtime_error("Unable to write to " + fileName);
}

}  // namespace

TIniFile::TIniFile(std::string fileName) : fileName_(std::move(fileName)) {}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const {
    char buffer[kValueBufferSize];
    DWORD n = GetPrivateProfileStringA(section.c_str(), key.c_str(), defaultValue.c_str(), buffer, kValueBufferSize,
                                       fileName_.c_str());
    return std::string(buffer, n);
}

int TIniFile::ReadInteger(const std::string& section, const std::string& key, int defaultValue) const {
    // The empty default makes a missing key fail to parse just as malformed text does, so both
    // yield defaultValue.
    return ParseInteger(ReadString(section, key, "")).value_or(defaultValue);
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool defaultValue) const {
    // Any nonzero integer reads as true; words such as "true" do not parse and give the default.
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    if (!WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), fileName_.c_str()))
        RaiseWriteError(fileName_);
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
    WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

// A section whose header has no keys under it yields an empty list and so counts as missing.
bool TIniFile::SectionExists(const std::string& section) const { return !ReadSection(section).empty(); }

bool TIniFile::ValueExists(const std::string& section, const std::string& key) const {
    for (const std::string& name : ReadSection(section)) {
        if (text::EqualsIgnoreCase(name, key)) return true;
    }
    return false;
}

// A null section name asks the call for the names of the sections instead of keys.
std::vector<std::string> TIniFile::ReadSections() const { return ReadList(nullptr, fileName_); }

std::vector<std::string> TIniFile::ReadSection(const std::string& section) const {
    return ReadList(section.c_str(), fileName_);
}

void TIniFile::EraseSection(const std::string& section) {
    // A null key removes the whole section.
    if (!WritePrivateProfileStringA(section.c_str(), nullptr, nullptr, fileName_.c_str())) RaiseWriteError(fileName_);
}

void TIniFile::DeleteKey(const std::string& section, const std::string& key) {
    // A null value removes the key; an empty string would keep it with an empty value.
    if (!WritePrivateProfileStringA(section.c_str(), key.c_str(), nullptr, fileName_.c_str()))
        RaiseWriteError(fileName_);
}

}  // namespace win

/*
 * Converts registry data between the bytes that are stored and the text of a command line. One
 * table links type codes and names in both directions. Towards the terminal, data is shown by its
 * type, with a hex dump for whatever has no better form; towards the registry, text is checked and
 * turned into bytes, or refused with a message. Numbers are little-endian in both directions. The
 * functions keep no state between calls.
 */
#include "reg_data.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/gbk.h"
#include "platform/registry.h"

namespace winroot::reg {

namespace {

struct TypeEntry {
    win::DWORD type;
    const char* name;
};

// Serves TypeName and TypeFromName alike, so a type added here can be both shown and typed; how
// its data is converted is decided in DisplayData and DataFromText.
const TypeEntry kTypes[] = {
    {win::REG_NONE, "REG_NONE"},           {win::REG_SZ, "REG_SZ"},
    {win::REG_EXPAND_SZ, "REG_EXPAND_SZ"}, {win::REG_BINARY, "REG_BINARY"},
    {win::REG_DWORD, "REG_DWORD"},         {win::REG_MULTI_SZ, "REG_MULTI_SZ"},
    {win::REG_QWORD, "REG_QWORD"},
};

std::string HexBytes(const std::string& data) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (char c : data) {
        // Without the cast, a byte from 0x80 up could be negative as a char and index outside the
        // digits.
        auto b = static_cast<unsigned char>(c);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Starts at the last byte, the most significant one: EA 0C 00 00 gives 0xCEA, which is 3306.
unsigned long long LittleEndian(const std::string& data) {
    unsigned long long value = 0;
    for (std::size_t i = data.size(); i-- > 0;) value = (value << 8) | static_cast<unsigned char>(data[i]);
    return value;
}

// Decimal, or hexadecimal after "0x". A leading '-' only where `negative` allows it, and only
// before decimal digits: reg.exe takes "-1" as a REG_QWORD of all ones (the negation wraps
// around, as the C library's conversion does) but refuses it for a REG_DWORD, and refuses "-0x1".
std::optional<unsigned long long> ParseNumber(const std::string& text, unsigned long long max, bool negative) {
    // The minus counts only before a digit, so "-" and "--1" keep their sign and are refused
    // below.
    const bool minus = negative && text.size() > 1 && text[0] == '-' && text[1] >= '0' && text[1] <= '9';
    const std::string digits = minus ? text.substr(1) : text;
    // strtoull would accept these signs and the blank itself, and "-1" for a REG_DWORD would wrap
    // around.
    if (digits.empty() || digits[0] == '-' || digits[0] == '+' || digits[0] == ' ') return std::nullopt;
    // The base is chosen here, so "010" is ten and not octal. A bare "0x" is too short for hex;
    // read as decimal it stops at the x and is refused.
    bool hex = digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
    if (minus && hex) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    unsigned long long value = std::strtoull(digits.c_str(), &end, hex ? 16 : 10);
    // Refuses overflow, trailing characters as in "12a", and values above max, such as 4294967296
    // for a REG_DWORD.
    if (errno != 0 || end == nullptr || *end != '\0' || value > max) return std::nullopt;
    return minus ? 0 - value : value;
}

// The reverse of LittleEndian, lowest byte first: 3306 in 4 bytes is EA 0C 00 00.
std::string Bytes(unsigned long long value, std::size_t count) {
    std::string out(count, '\0');
    for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

}  // namespace

std::string TypeName(win::DWORD type) {
    for (const TypeEntry& t : kTypes)
        if (t.type == type) return t.name;
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%x", static_cast<unsigned>(type));
    return buffer;
}

std::optional<win::DWORD> TypeFromName(std::string_view name) {
    for (const TypeEntry& t : kTypes)
        if (win::text::EqualsIgnoreCase(name, t.name)) return t.type;
    return std::nullopt;
}

std::string DisplayData(win::DWORD type, const std::string& data) {
    switch (type) {
        case win::REG_SZ:
        // Shows the text up to the first zero byte, or all of it when the data has none.
        case win::REG_EXPAND_SZ: return data.substr(0, data.find('\0'));
        case win::REG_MULTI_SZ: {
            std::string out;
            std::size_t start = 0;
            // "a", 0, "b", 0, 0 is shown as a\0b, with the separator as two visible characters.
            // Data without the final zeros is read up to its end.
            while (start < data.size()) {
                std::size_t end = data.find('\0', start);
                if (end == std::string::npos) end = data.size();
                if (end == start) break;  // the empty item that ends the list
                if (!out.empty()) out += "\\0";
                out += data.substr(start, end - start);
                start = end + 1;
            }
            return out;
        }
        case win::REG_DWORD:
        case win::REG_QWORD:
            // A number of the wrong size is shown as its bytes instead of being read as a number.
            if (data.size() == (type == win::REG_DWORD ? 4u : 8u)) {
                char buffer[24];
                std::snprintf(buffer, sizeof buffer, "0x%llx", LittleEndian(data));
                return buffer;
            }
            return HexBytes(data);
        default: return HexBytes(data);
    }
}

std::optional<std::string> DataFromText(win::DWORD type, const std::string& text, const std::string& separator,
                                        std::string* error) {
    switch (type) {
        case win::REG_SZ:
        // The terminating zero is part of the stored data, so even empty text gives one byte.
        case win::REG_EXPAND_SZ: return text + '\0';
        case win::REG_MULTI_SZ: {
            std::string out;
            std::size_t start = 0;
            // Empty text skips the loop and gives a list of no items, a single zero byte.
            // Otherwise the loop ends at the last item: "a;b" with ";" becomes "a", 0, "b", 0 and
            // then the closing 0.
            while (!text.empty()) {
                std::size_t end = separator.empty() ? std::string::npos : text.find(separator, start);
                std::string item = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
                // An empty item would look like the end of the list when read back. A trailing
                // separator, as in "a;", also produces one and is refused.
                if (item.empty()) {
                    *error = "An item of REG_MULTI_SZ data is empty.";
                    return std::nullopt;
                }
                out += item;
                out += '\0';
                if (end == std::string::npos) break;
                start = end + separator.size();
            }
            out += '\0';
            return out;
        }
        case win::REG_DWORD:
        case win::REG_QWORD: {
            bool dword = type == win::REG_DWORD;
            std::optional<unsigned long long> value =
                text.empty() ? std::optional<unsigned long long>(0)
                             : ParseNumber(text, dword ? 0xFFFFFFFFull : ~0ull, !dword);
            if (!value) {
                *error = "Invalid syntax. Specify a valid numeric value.";
                return std::nullopt;
            }
            return Bytes(*value, dword ? 4 : 8);
        }
        default: {
            // An odd count of digits reads as if a 0 came first, as reg.exe reads it.
            const std::string digits = text.size() % 2 != 0 ? "0" + text : text;
            std::string out;
            // "ABC" has become "0ABC" and gives the bytes 0A and BC; empty text gives no bytes.
            for (std::size_t i = 0; i < digits.size(); i += 2) {
                char pair[3] = {digits[i], digits[i + 1], '\0'};
                char* end = nullptr;
                long b = std::strtol(pair, &end, 16);
                // strtol must consume both characters. The sign and blank checks are needed
                // because it would accept "+5" as a complete number.
                if (end != pair + 2 || pair[0] == '-' || pair[0] == '+' || pair[0] == ' ') {
                    *error = "Invalid syntax. Binary data must be hex digits.";
                    return std::nullopt;
                }
                out += static_cast<char>(b);
            }
            return out;
        }
    }
}

}  // namespace winroot::reg

/*
 * Converts a registry hive between a tree of Key objects and REGEDIT4 text. ParseHive pulls lines
 * from a LineReader, lets each key line choose the current key, and applies the value lines below
 * it to that key. FormatHive walks the tree through FormatKey and FormatValue and writes the same
 * syntax back. Both directions step over double-byte characters whole, because the second byte of
 * one may equal a backslash or a bracket. Escape and ReadQuoted must stay exact counterparts, as
 * must AppendHex and the joining of continued hex lines.
 */
#include "regedit_format.h"

#include <cstdio>

#include "platform/gbk.h"
#include "platform/registry.h"

namespace win::registry {

namespace {

// Deeper keys than Windows allows are damage, not data (and would only make the tree's
// recursive walks deep enough to hurt).
constexpr std::size_t kMaxDepth = 512;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Also drops a trailing CR, which is how CRLF files work although LineReader splits at LF only.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Physical lines of the text, LF or CRLF.
class LineReader {
public:
    explicit LineReader(std::string_view text) : text_(text) {}
    bool Next(std::string_view& line) {
        if (pos_ >= text_.size()) return false;
        std::size_t end = text_.find('\n', pos_);
        if (end == std::string_view::npos) end = text_.size();
        line = text_.substr(pos_, end - pos_);
        // For a last line without LF this lands past the end of the text, which the first test of
        // the next call catches. A text ending in LF yields no extra empty line.
        pos_ = end + 1;
        ++number_;
        return true;
    }
    std::size_t number() const { return number_; }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t number_ = 0;
};

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads a quoted text starting at s[pos] == '"'; returns the position after the closing quote,
// or npos when the text is not terminated on this line.
std::size_t ReadQuoted(std::string_view s, std::size_t pos, std::string& out) {
    std::size_t i = pos + 1;
    while (i < s.size()) {
        // The pair test must come before the quote and backslash tests, or a second byte of 0x5C
        // would be taken for the start of an escape.
        if (IsPairAt(s, i)) {
            out.append(s.substr(i, 2));
            i += 2;
            continue;
        }
        char c = s[i];
        if (c == '"') return i + 1;
        if (c == '\\') {
            if (i + 1 >= s.size()) return std::string_view::npos;
            char e = s[i + 1];
            switch (e) {
                case '\\': out += '\\'; break;
                case '"': out += '"'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case '0': out += '\0'; break;
                default:
                    // A backslash that escapes nothing is kept, as a person editing a path
                    // by hand means it.
                    out += '\\';
                    // Only the backslash is consumed, so the following character goes through the
                    // loop in its own right and may begin a pair: "C:\temp" keeps both the
                    // backslash and the 't'.
                    ++i;
                    continue;
            }
            i += 2;
            continue;
        }
        out += c;
        ++i;
    }
    return std::string_view::npos;
}

bool ParseHexBytes(std::string_view list, std::string& out) {
    list = Trim(list);
    // An empty list is valid and means a value with zero bytes of data.
    if (list.empty()) return true;
    std::size_t start = 0;
    while (true) {
        std::size_t comma = list.find(',', start);
        std::string_view token = Trim(list.substr(start, comma == std::string_view::npos ? comma : comma - start));
        // One or two digits make a byte, so "a,0b" gives 0x0A and 0x0B. An empty token, as after a
        // trailing comma, is an error.
        if (token.empty() || token.size() > 2) return false;
        int value = 0;
        for (char c : token) {
            int d = HexDigit(c);
            if (d < 0) return false;
            value = value * 16 + d;
        }
        out += static_cast<char>(value);
        if (comma == std::string_view::npos) return true;
        start = comma + 1;
    }
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && text::EqualsIgnoreCase(s.substr(0, prefix.size()), prefix);
}

// Splits the path of a key line at single backslashes, keeping empty parts (which are damage).
std::vector<std::string_view> SplitExact(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i < path.size();) {
        if (IsPairAt(path, i)) {
            i += 2;
            continue;
        }
        if (path[i] == '\\') {
            parts.push_back(path.substr(start, i - start));
            start = i + 1;
        }
        ++i;
    }
    // The rest after the last backslash is a part even when empty, so the result has at least one
    // element and ParseHive can read parts[0].
    parts.push_back(path.substr(start));
    return parts;
}

std::string Escape(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 8);
    for (std::size_t i = 0; i < s.size();) {
        if (IsPairAt(s, i)) {
            out.append(s.substr(i, 2));
            i += 2;
            continue;
        }
        switch (s[i]) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\0': out += "\\0"; break;
            default: out += s[i];
        }
        ++i;
    }
    return out;
}

// A lone lead byte right before a character that needs an escape would pair with the escape's
// backslash when read back; such text cannot be written as a quoted string.
bool IsStorableText(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        if (IsPairAt(s, i)) {
            i += 2;
            continue;
        }
        auto c = static_cast<unsigned char>(s[i]);
        // Only a lead byte that forms no pair with its successor gets here. Followed by a quote,
        // it would be written as lead byte, backslash, quote; the reader would then pair the first
        // two and take the quote as the end of the string.
        if (c >= 0x81 && c <= 0xFE && i + 1 < s.size()) {
            char next = s[i + 1];
            if (next == '"' || next == '\n' || next == '\r' || next == '\0') return false;
        }
        ++i;
    }
    return true;
}

// `column` is the width already used on the line, so the name and type prefix count towards the
// wrap.
void AppendHex(std::string& out, std::size_t column, std::string_view data) {
    static const char digits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < data.size(); ++i) {
        auto b = static_cast<unsigned char>(data[i]);
        out += digits[b >> 4];
        out += digits[b & 15];
        column += 2;
        if (i + 1 < data.size()) {
            out += ',';
            ++column;
            // Breaks come only after a comma with another byte to follow, so the joined lines form
            // a plain comma list again. The new line starts at column 2 because of its two blanks.
            if (column > 76) {
                out += "\\\n  ";
                column = 2;
            }
        }
    }
}

std::string FormatValue(const Value& v) {
    std::string out = v.name.empty() ? std::string("@") : "\"" + Escape(v.name) + "\"";
    out += '=';
    // The quoted form implies one closing NUL, which ParseHive adds back. A string lacking that
    // NUL, or one that is not storable, falls through to the "hex(1):" form, which keeps its bytes
    // exactly.
    if (v.type == REG_SZ && !v.data.empty() && v.data.back() == '\0' &&
        IsStorableText(std::string_view(v.data).substr(0, v.data.size() - 1))) {
        out += '"';
        out += Escape(std::string_view(v.data).substr(0, v.data.size() - 1));
        out += '"';
        return out;
    }
    if (v.type == REG_DWORD && v.data.size() == 4) {
        DWORD d = 0;
        // The data is little-endian: bytes 01 02 00 00 become dword:00000201. A REG_DWORD of
        // another length goes out as hex(4) instead.
        for (int i = 3; i >= 0; --i) d = (d << 8) | static_cast<unsigned char>(v.data[i]);
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "dword:%08x", static_cast<unsigned>(d));
        out += buffer;
        return out;
    }
    if (v.type == REG_BINARY) {
        out += "hex:";
    } else {
        char buffer[24];
        std::snprintf(buffer, sizeof buffer, "hex(%x):", static_cast<unsigned>(v.type));
        out += buffer;
    }
    AppendHex(out, out.size(), v.data);
    return out;
}

void FormatKey(const Key& key, const std::string& path, bool isRoot, std::string& out) {
    // The root's header appears only when it has values. Other keys are written even when empty,
    // since their header line is the sole record that they exist.
    if (!isRoot || !key.values.empty()) {
        out += '[';
        out += path;
        out += "]\n";
        for (const Value& v : key.values) {
            out += FormatValue(v);
            out += '\n';
        }
        out += '\n';
    }
    // Parents precede their children, and each header carries the full path, so a key's values
    // directly follow its own header.
    for (const auto& entry : key.subkeys) FormatKey(*entry.second, path + "\\" + entry.second->name, false, out);
}

}  // namespace

// Value names need this check on their own because, unlike data, they have no hex form to fall
// back on.
bool IsStorableValueName(std::string_view name) { return IsStorableText(name); }

// Applies the text to `root` as it goes, adding to or deleting from what the tree already holds.
// On failure it returns false and the changes from earlier lines remain, so a caller that needs
// all or nothing must parse into a separate tree. `error` may be null.
bool ParseHive(std::string_view text, std::string_view rootName, Key& root, ParseError* error) {
    LineReader reader(text);
    auto fail = [&](const char* reason) {
        if (error) *error = ParseError{reader.number() == 0 ? 1 : reader.number(), reason};
        return false;
    };
    bool header = false;
    bool inKey = false;
    Key* current = nullptr;  // null in a "[-...]" section
    std::string_view raw;
    while (reader.Next(raw)) {
        std::string_view line = Trim(raw);
        if (line.empty()) continue;
        if (!header) {
            // The signature must match exactly, letter case included. Blank lines may precede it,
            // but a comment may not, as comments are recognised only after it.
            if (line != "REGEDIT4") return fail("the file does not start with REGEDIT4");
            header = true;
            continue;
        }
        if (line[0] == ';') continue;
        if (line[0] == '[') {
            std::string_view body = line.substr(1);
            bool remove = !body.empty() && body[0] == '-';
            if (remove) body.remove_prefix(1);
            std::size_t close = std::string_view::npos;
            // The search keeps the last single-byte ']', so a key name may itself contain one:
            // "[Root\a]b]" names the subkey "a]b".
            for (std::size_t i = 0; i < body.size(); i += IsPairAt(body, i) ? 2 : 1)
                if (body[i] == ']' && !IsPairAt(body, i)) close = i;
            if (close == std::string_view::npos || close + 1 != body.size())
                return fail("a key line without its closing bracket");
            std::vector<std::string_view> parts = SplitExact(body.substr(0, close));
            if (!text::EqualsIgnoreCase(parts[0], rootName)) return fail("a key outside of this hive");
            if (parts.size() > kMaxDepth) return fail("a key nested too deeply");
            Key* key = &root;
            Key* parent = nullptr;
            for (std::size_t i = 1; i < parts.size(); ++i) {
                if (parts[i].empty()) return fail("a key path with an empty name");
                for (char c : parts[i])
                    if (static_cast<unsigned char>(c) < 0x20) return fail("a control character in a key name");
                parent = key;
                if (remove) {
                    key = key->FindSubkey(parts[i]);
                    // Deleting a key whose path does not exist is no error; the null `key` makes
                    // the removal below do nothing.
                    if (!key) break;
                } else {
                    key = &key->AddSubkey(parts[i]);
                }
            }
            if (remove) {
                if (parts.size() == 1) return fail("the hive's root cannot be deleted");
                // The loop left `parent` one level above the key, which is where the last part has
                // to be removed.
                if (key && parent) parent->RemoveSubkey(parts.back());
                current = nullptr;
            } else {
                current = key;
            }
            // Set for deleted sections too, so that a value below one is reported as belonging to
            // a deleted key and not as coming before the first key.
            inKey = true;
            continue;
        }
        if (line[0] != '"' && line[0] != '@') return fail("a line that is neither a key nor a value");
        if (!inKey) return fail("a value before the first key");
        if (!current) return fail("a value in a deleted key");
        std::string name;
        // For '@' the position is already past the name, and the empty name denotes the default
        // value, matching what FormatValue writes.
        std::size_t pos = 1;
        if (line[0] == '"') {
            pos = ReadQuoted(line, 0, name);
            if (pos == std::string_view::npos) return fail("an unterminated value name");
        }
        while (pos < line.size() && IsBlank(line[pos])) ++pos;
        if (pos >= line.size() || line[pos] != '=') return fail("a value without '='");
        ++pos;
        while (pos < line.size() && IsBlank(line[pos])) ++pos;
        std::string_view rest = line.substr(pos);
        // A bare '-' deletes the value. A quoted "-" is ordinary text, since `rest` still includes
        // its quotes here.
        if (rest == "-") {
            current->RemoveValue(name);
            continue;
        }
        if (!rest.empty() && rest[0] == '"') {
            std::string data;
            std::size_t end = ReadQuoted(rest, 0, data);
            if (end == std::string_view::npos) return fail("an unterminated string");
            // Nothing may follow the closing quote, not even a comment; trailing blanks were
            // trimmed with the line.
            if (end != rest.size()) return fail("text after the end of a string");
            data += '\0';
            current->SetValue(name, REG_SZ, std::move(data));
            continue;
        }
        if (StartsWithNoCase(rest, "dword:")) {
            std::string_view digits = rest.substr(6);
            // At most eight digits, so the value fits 32 bits. Fewer are accepted: "dword:1f" is
            // 31.
            if (digits.empty() || digits.size() > 8) return fail("a bad dword");
            DWORD d = 0;
            for (char c : digits) {
                int v = HexDigit(c);
                if (v < 0) return fail("a bad dword");
                d = d * 16 + static_cast<DWORD>(v);
            }
            std::string data(4, '\0');
            // Stores the low byte first, the order FormatValue expects: dword:00000201 becomes 01
            // 02 00 00.
            for (int i = 0; i < 4; ++i) data[i] = static_cast<char>((d >> (8 * i)) & 0xFF);
            current->SetValue(name, REG_DWORD, std::move(data));
            continue;
        }
        if (!StartsWithNoCase(rest, "hex")) return fail("data of an unknown form");
        rest.remove_prefix(3);
        DWORD type = REG_BINARY;
        if (!rest.empty() && rest[0] == '(') {
            std::size_t close = rest.find(')');
            // `close` is one more than the number of digits, so these limits allow one to eight:
            // "(7)" has close 2 and gives type 7.
            if (close == std::string_view::npos || close == 1 || close > 9) return fail("a bad hex type");
            type = 0;
            for (char c : rest.substr(1, close - 1)) {
                int v = HexDigit(c);
                if (v < 0) return fail("a bad hex type");
                type = type * 16 + static_cast<DWORD>(v);
            }
            rest.remove_prefix(close + 1);
        }
        if (rest.empty() || rest[0] != ':') return fail("a bad hex value");
        std::string list(rest.substr(1));
        // Each continuation line is trimmed of its indent and CR before joining, which exposes a
        // further backslash at its end and keeps the loop going. These lines bypass the comment
        // and key checks above.
        while (!list.empty() && list.back() == '\\') {
            list.pop_back();
            std::string_view more;
            if (!reader.Next(more)) return fail("hex data continued past the end of the file");
            list += Trim(more);
        }
        std::string data;
        if (!ParseHexBytes(list, data)) return fail("bad hex data");
        current->SetValue(name, type, std::move(data));
    }
    // Reached without a header only when the text is empty or has nothing but blank lines.
    if (!header) return fail("the file does not start with REGEDIT4");
    return true;
}

// `rootName` begins every key path written, so ParseHive must be given the same name, in any
// letter case, to accept the text.
std::string FormatHive(const Key& root, std::string_view rootName) {
    std::string out = "REGEDIT4\n\n";
    FormatKey(root, std::string(rootName), true, out);
    return out;
}

}  // namespace win::registry

/*
 * Reads a text description of a program's version data and builds the binary version resource from
 * it. ParseDescription fills a Description from UTF-8 lines, converting the strings to GBK; Build
 * turns that into nested nodes, converting them to UTF-16. Nodes are appended to one string, and
 * each writes its length once its children are in. Both entry points return nullopt on failure,
 * and ParseDescription also names the line.
 */
#include "platform/version_block.h"

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "byte_order.h"
#include "platform/gbk.h"

namespace win::version_block {

namespace {

using detail::PutDword;
using detail::PutWord;

// Aligns to the start of the whole block, as nested nodes share one string: 6 bytes grow to 8.
void Pad(std::string& out) {
    while (out.size() % 4 != 0) out.push_back('\0');
}
void PutText(std::string& out, const std::u16string& s) {
    for (char16_t c : s) PutWord(out, static_cast<WORD>(c));
    PutWord(out, 0);
}

// One node: header, key, value, then the children, each child aligned; the node's length
// runs to the end of its last child (the padding after a node belongs to no one).
void Node(std::string& out, const std::u16string& key, WORD type, WORD valueLength, const std::string& value,
          const std::function<void(std::string&)>& children = {}) {
    const std::size_t start = out.size();
    // Holds the place of the length, which is known only after the children are written.
    PutWord(out, 0);
    // The unit is the caller's affair: bytes for binary values (type 0), characters for text (type
    // 1).
    PutWord(out, valueLength);
    PutWord(out, type);
    PutText(out, key);
    Pad(out);
    out += value;
    if (children) children(out);
    // For the Translation node: 6 bytes of header and 24 of key make 30, padded to 32, plus the
    // 4-byte value gives 36. The two bytes are stored low byte first.
    const std::size_t length = out.size() - start;
    out[start] = static_cast<char>(length & 0xFF);
    out[start + 1] = static_cast<char>((length >> 8) & 0xFF);
}

DWORD High(const WORD v[4]) { return (DWORD{v[0]} << 16) | v[1]; }
DWORD Low(const WORD v[4]) { return (DWORD{v[2]} << 16) | v[3]; }

std::string Trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
    return std::string(s.substr(b, e - b));
}

bool ParseNumber(const std::string& s, unsigned long max, unsigned long* out) {
    if (s.empty()) return false;
    char* end = nullptr;
    // Base 0 accepts prefixes: 0x3F is 63, and 010 is octal 8.
    unsigned long v = std::strtoul(s.c_str(), &end, 0);
    // The whole text must be a number. The minus sign is refused because strtoul would wrap -1 to
    // a huge value.
    if (*end != '\0' || v > max || s[0] == '-') return false;
    *out = v;
    return true;
}

bool ParseVersion(const std::string& s, WORD out[4]) {
    std::size_t pos = 0;
    for (int i = 0; i < 4; ++i) {
        std::size_t dot = s.find('.', pos);
        // The first three numbers must have a dot after them and the fourth must not: 1.2.3 fails
        // at the third, 1.2.3.4.5 at the fourth.
        if ((i < 3) != (dot != std::string::npos)) return false;
        unsigned long v = 0;
        if (!ParseNumber(s.substr(pos, dot == std::string::npos ? std::string::npos : dot - pos), 0xFFFF, &v))
            return false;
        out[i] = static_cast<WORD>(v);
        pos = dot + 1;
    }
    return true;
}

}  // namespace

std::string TableName(WORD language, WORD codePage) {
    // Eight hex digits and the NUL. Language 0x0804 with code page 936 gives 080403A8.
    char name[9];
    std::snprintf(name, sizeof name, "%04X%04X", static_cast<unsigned>(language), static_cast<unsigned>(codePage));
    return name;
}

std::optional<std::string> Build(const Description& d) {
    // The fixed part, 13 DWORDs or 52 bytes; the order is the layout of VS_FIXEDFILEINFO, with the
    // file date left zero.
    std::string fixed;
    for (DWORD v : {VS_FFI_SIGNATURE, VS_FFI_STRUCVERSION, High(d.fileVersion), Low(d.fileVersion),
                    High(d.productVersion), Low(d.productVersion), d.fileFlagsMask, d.fileFlags, d.fileOS,
                    d.fileType, d.fileSubtype, DWORD{0}, DWORD{0}})
        PutDword(fixed, v);

    // The same pair names the string table below; readers use this value to find that table, so
    // the two must agree.
    std::string translation;
    PutWord(translation, d.language);
    PutWord(translation, d.codePage);

    std::string block;
    Node(block, u"VS_VERSION_INFO", 0, static_cast<WORD>(fixed.size()), fixed, [&](std::string& out) {
        // Node pads before a value but not after it, so each level aligns before its first child
        // and between siblings.
        Pad(out);
        Node(out, u"StringFileInfo", 1, 0, {}, [&](std::string& out) {
            Pad(out);
            Node(out, text::GbkToUtf16(TableName(d.language, d.codePage)), 1, 0, {}, [&](std::string& out) {
                for (const auto& [key, value] : d.strings) {
                    Pad(out);
                    std::u16string text = text::GbkToUtf16(value);
                    std::string bytes;
                    PutText(bytes, text);
                    // The value length counts characters with the NUL: "ab" is 3, though it takes
                    // 6 bytes.
                    Node(out, text::GbkToUtf16(key), 1, static_cast<WORD>(text.size() + 1), bytes);
                }
            });
        });
        Pad(out);
        Node(out, u"VarFileInfo", 1, 0, {}, [&](std::string& out) {
            Pad(out);
            Node(out, u"Translation", 0, static_cast<WORD>(translation.size()), translation);
        });
    });
    // Lengths are WORDs: a longer block (or a longer single text) cannot be described.
    if (block.size() > 0xFFFF) return std::nullopt;
    for (const auto& [key, value] : d.strings)
        if (text::GbkToUtf16(value).size() + 1 > 0xFFFF) return std::nullopt;
    return block;
}

// Plain lines set the fixed fields until [StringFileInfo]; from there on every entry is a string.
// Keys that do not occur keep the defaults of Description, and a repeated fixed key overwrites the
// earlier one, while repeated strings are all kept in order. The error pointer must not be null,
// as any failure writes to it.
std::optional<Description> ParseDescription(std::string_view utf8, std::string* error) {
    Description d;
    bool inStrings = false;
    std::size_t lineNo = 0;
    std::size_t pos = 0;
    auto nextLine = [&](std::string* line) {
        // A newline at the very end of the text does not produce one more empty line.
        if (pos >= utf8.size()) return false;
        std::size_t nl = utf8.find('\n', pos);
        std::size_t end = nl == std::string_view::npos ? utf8.size() : nl;
        *line = std::string(utf8.substr(pos, end - pos));
        if (!line->empty() && line->back() == '\r') line->pop_back();
        pos = end + 1;
        // Counts lines inside text blocks too, so the number in an error fits the file.
        ++lineNo;
        return true;
    };
    auto fail = [&](const std::string& what) {
        *error = "line " + std::to_string(lineNo) + ": " + what;
        return std::nullopt;
    };
    auto toGbk = [&](const std::string& s, std::string* out) {
        // Text that GBK cannot represent is refused rather than converted with losses.
        if (!text::Utf8FitsGbk(s)) return false;
        *out = text::Utf8ToGbk(s);
        return true;
    };

    std::string line;
    while (nextLine(&line)) {
        std::string t = Trim(line);
        if (t.empty() || t[0] == '#') continue;
        if (t == "[StringFileInfo]") {
            // Nothing switches this back, so fixed fields must come before the section.
            inStrings = true;
            continue;
        }
        std::size_t heredoc = t.find("<<");
        std::size_t eq = t.find('=');
        // A block opens only when << stands before the first equals sign: "Note <<END" opens one,
        // while "Note = a<<b" is an ordinary value.
        if (inStrings && heredoc != std::string::npos && (eq == std::string::npos || heredoc < eq)) {
            std::string key = Trim(t.substr(0, heredoc));
            std::string tag = Trim(t.substr(heredoc + 2));
            if (key.empty() || tag.empty()) return fail("a text block needs a key and an end mark");
            std::string value;
            bool closed = false;
            std::string body;
            // Lines of the block are taken as they are, so blanks, indentation and a leading #
            // belong to the text; only the end mark is compared trimmed.
            while (nextLine(&body)) {
                if (Trim(body) == tag) {
                    closed = true;
                    break;
                }
                // Every line gets its line end, the last one included: lines a and b become
                // "a\r\nb\r\n".
                value += body + "\r\n";
            }
            if (!closed) return fail("the text block of " + key + " has no end mark " + tag);
            std::string gbkKey, gbkValue;
            if (!toGbk(key, &gbkKey) || !toGbk(value, &gbkValue)) return fail("text that GBK cannot hold");
            d.strings.emplace_back(gbkKey, gbkValue);
            continue;
        }
        if (eq == std::string::npos) return fail("expected Key = value");
        std::string key = Trim(t.substr(0, eq));
        std::string value = Trim(t.substr(eq + 1));
        if (key.empty()) return fail("a key is missing");
        if (inStrings) {
            std::string gbkKey, gbkValue;
            if (!toGbk(key, &gbkKey) || !toGbk(value, &gbkValue)) return fail("text that GBK cannot hold");
            d.strings.emplace_back(gbkKey, gbkValue);
            continue;
        }
        unsigned long n = 0;
        if (key == "FileVersion" || key == "ProductVersion") {
            if (!ParseVersion(value, key == "FileVersion" ? d.fileVersion : d.productVersion))
                return fail(key + " needs four numbers such as 1.2.3.4");
        } else if (key == "Translation") {
            // Splits at the first blank: "0x0804 936" gives the language and then the code page.
            std::size_t space = value.find_first_of(" \t");
            unsigned long lang = 0, cp = 0;
            if (space == std::string::npos || !ParseNumber(value.substr(0, space), 0xFFFF, &lang) ||
                !ParseNumber(Trim(value.substr(space)), 0xFFFF, &cp))
                return fail("Translation needs a language and a code page");
            d.language = static_cast<WORD>(lang);
            d.codePage = static_cast<WORD>(cp);
        } else if (!ParseNumber(value, 0xFFFFFFFFul, &n)) {
            // The number is checked before the key, so an unknown key with a text value is
            // reported here and not as unknown.
            return fail(key + " needs a number");
        } else if (key == "FileFlagsMask") {
            d.fileFlagsMask = static_cast<DWORD>(n);
        } else if (key == "FileFlags") {
            d.fileFlags = static_cast<DWORD>(n);
        } else if (key == "FileOS") {
            d.fileOS = static_cast<DWORD>(n);
        } else if (key == "FileType") {
            d.fileType = static_cast<DWORD>(n);
        } else if (key == "FileSubtype") {
            d.fileSubtype = static_cast<DWORD>(n);
        } else {
            return fail("unknown key " + key);
        }
    }
    return d;
}

}  // namespace win::version_block

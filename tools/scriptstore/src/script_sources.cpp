/*
 * Turns script files into ScriptRow records, either from a folder of numbered .sql files or from a
 * list file with one script per line. Both loaders read raw bytes, refuse a UTF-8 mark and then
 * decode GBK to UTF-16. The other fields come from directive lines and the file name in the first
 * case, and from the list's fields in the second. A bad entry ends the load with a JetError that
 * says where it is, so the caller gets no partial result. Folder rows are sorted; list rows keep
 * the order of the list.
 */
#include "jetwriter/script_sources.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>

#include "jetwriter/guid_text.h"
#include "jetwriter/jet_error.h"
#include "jetwriter/text_codec.h"

namespace jetwriter {
namespace {

namespace fs = std::filesystem;

// Equals the size of the Text columns in the script table, so an overlong description is reported
// here with its file or line rather than during the build.
constexpr std::size_t kMaxTextChars = 255;

// Binary mode keeps CR LF pairs as they are, which matters because ReadHeader hands back a byte
// offset into this string. Folders are refused before the open, as opening one for reading can
// succeed and fail no earlier than the first read.
std::string ReadFile(const fs::path& path) {
    std::error_code ec;
    if (!fs::exists(path, ec)) throw JetError(path.string() + ": file not found");
    if (fs::is_directory(path, ec)) throw JetError(path.string() + ": is a folder, not a file");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw JetError(path.string() + ": cannot read: " + std::strerror(errno));
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) throw JetError(path.string() + ": cannot read");
    return bytes.str();
}

bool StartsWithUtf8Bom(std::string_view bytes) { return bytes.substr(0, 3) == "\xEF\xBB\xBF"; }

// A UTF-8 file would decode as GBK without complaint, into the wrong characters; its mark is
// the one sign of it that can be relied on.
void RejectUtf8Mark(const fs::path& path, std::string_view bytes) {
    if (StartsWithUtf8Bom(bytes))
        throw JetError(path.string() + ": starts with a UTF-8 byte-order mark; scripts must be GBK text");
}

// Adds the path to a decoding error, which by itself knows no more than a byte offset.
std::u16string ScriptText(const fs::path& path, std::string_view bytes) {
    try {
        return GbkToUtf16(bytes);
    } catch (const JetError& e) {
        throw JetError(path.string() + ": " + e.what());
    }
}

std::string Trim(std::string_view s) {
    std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) return {};
    std::size_t e = s.find_last_not_of(" \t");
    return std::string(s.substr(b, e - b + 1));
}

// Changes ASCII letters alone and keeps the length, so an offset found in the lowered copy also
// holds in the original.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Parses an optionally signed decimal that must fit 32 bits.
bool ParseSerial(std::string_view digits, std::int32_t& value) {
    // A lone "-" becomes empty here and is refused by the next check. Callers that pass the
    // leading digits of a file name never get this far with a sign.
    bool negative = !digits.empty() && digits[0] == '-';
    if (negative) digits.remove_prefix(1);
    // Twelve digits cannot overflow the 64-bit sum, so the range test can wait until the end.
    // Leading zeros count too: thirteen digits are refused even if the value is 1.
    if (digits.empty() || digits.size() > 12) return false;
    long long v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    // The sign is applied before the range test so that -2147483648 is accepted while 2147483648
    // is not. On failure value keeps what it held.
    if (negative) v = -v;
    if (v < INT32_MIN || v > INT32_MAX) return false;
    value = static_cast<std::int32_t>(v);
    return true;
}

std::u16string CheckedText(const std::string& where, std::u16string text, const char* what) {
    // Counts UTF-16 units, so a character stored as a surrogate pair uses up two of the 255.
    if (text.size() > kMaxTextChars)
        throw JetError(where + ": the " + what + " has " + std::to_string(text.size()) + " characters, more than " +
                       std::to_string(kMaxTextChars));
    return text;
}

// The decoder is a parameter because the sources differ: directive lines are GBK, while file names
// and list fields are read as UTF-8.
std::u16string Decoded(const std::string& where, std::string_view bytes,
                       std::u16string (*decode)(std::string_view)) {
    try {
        return decode(bytes);
    } catch (const JetError& e) {
        throw JetError(where + ": " + e.what());
    }
}

std::u16string GuidOrFresh(const std::string& where, const std::string& guid) {
    // An empty field asks for a new GUID, but a malformed one stops the load, so a typing slip is
    // not silently replaced by another identity.
    if (guid.empty()) return Utf8ToUtf16(NewGuidText());
    if (!IsGuidText(guid))
        throw JetError(where + ": '" + guid + "' is not a GUID of the form {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}");
    return Utf8ToUtf16(guid);
}

// An absent description and an empty one differ: "-- description:" with no value sets an empty
// string, which keeps LoadScriptFolder from falling back to the file name.
struct Header {
    bool unreleased{false};
    std::string guid;                          // ASCII
    std::optional<std::u16string> description;
    std::size_t bodyStart{0};
};

// Reads the leading directive lines of a script.
Header ReadHeader(const fs::path& path, std::string_view bytes) {
    // Directives count only in an unbroken run at the top. The first line that is not a known
    // directive, even an ordinary "--" comment or a blank line, ends the header and belongs to the
    // body, together with whatever follows it.
    Header header;
    bool haveGuid = false;
    std::size_t pos = 0;
    for (int lineNumber = 1; pos < bytes.size(); ++lineNumber) {
        std::size_t end = bytes.find('\n', pos);
        // A last line without a newline ends at the end of the input; next then equals
        // bytes.size(), which stops the loop and leaves an empty body.
        std::size_t next = end == std::string_view::npos ? bytes.size() : end + 1;
        std::string_view line = bytes.substr(pos, (end == std::string_view::npos ? bytes.size() : end) - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.substr(0, 2) != "--") break;
        std::string rest = Trim(line.substr(2));
        std::string where = path.string() + ": line " + std::to_string(lineNumber);
        // The lowered copy serves for matching alone. Values are cut from rest, because the second
        // byte of a GBK character can fall in the range A to Z and lowering it would turn it into
        // another character.
        std::string key = Lower(rest);
        auto duplicate = [&](bool seen, const char* what) {
            if (seen) throw JetError(where + ": " + what + " given twice");
        };
        if (key == "unreleased") {
            duplicate(header.unreleased, "unreleased");
            header.unreleased = true;
        } else if (key.rfind("guid:", 0) == 0) {
            duplicate(haveGuid, "guid");
            haveGuid = true;
            // 5 is the length of "guid:", as 12 below is that of "description:".
            header.guid = Trim(std::string_view(rest).substr(5));
            if (!IsGuidText(header.guid))
                throw JetError(where + ": '" + header.guid +
                               "' is not a GUID of the form {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}");
        } else if (key.rfind("description:", 0) == 0) {
            duplicate(header.description.has_value(), "description");
            std::string value = Trim(std::string_view(rest).substr(12));
            header.description = CheckedText(where, Decoded(where, value, GbkToUtf16), "description");
        } else {
            break;
        }
        // Reached only for an accepted directive, so after a break pos still points at the start
        // of the first body line.
        pos = next;
    }
    header.bodyStart = pos;
    return header;
}

bool IsSqlFile(const std::string& name) {
    // The size must exceed 4, so a file called just ".sql" is passed over.
    return name.size() > 4 && Lower(name.substr(name.size() - 4)) == ".sql";
}

}  // namespace

std::vector<ScriptRow> LoadScriptFolder(const std::string& folder) {
    std::error_code ec;
    if (!fs::exists(folder, ec)) throw JetError("script folder " + folder + " does not exist");
    if (!fs::is_directory(folder, ec)) throw JetError(folder + " is not a folder");

    struct Found {
        std::int32_t serial;
        std::string name;
        ScriptRow row;
    };
    std::vector<Found> found;
    fs::directory_iterator it(folder, ec);
    if (ec) throw JetError("cannot list " + folder + ": " + ec.message());
    for (const fs::directory_entry& entry : it) {
        std::string name = entry.path().filename().string();
        // Other files, and folders whose name ends in .sql, are skipped without an error;
        // subfolders are not searched.
        if (!IsSqlFile(name) || !entry.is_regular_file(ec)) continue;
        std::size_t digits = 0;
        while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') ++digits;
        std::int32_t serial = 0;
        if (digits == 0)
            throw JetError(entry.path().string() + ": the file name does not start with the script's serial number");
        // No sign can reach ParseSerial from here, so serials taken from file names are never
        // negative.
        if (!ParseSerial(std::string_view(name).substr(0, digits), serial))
            throw JetError(entry.path().string() + ": the serial number does not fit 32 bits");

        std::string bytes = ReadFile(entry.path());
        RejectUtf8Mark(entry.path(), bytes);
        Header header = ReadHeader(entry.path(), bytes);

        ScriptRow row;
        row.serialNum = serial;
        row.isCommited = !header.unreleased;
        // The directive lines are cut off before decoding, since bodyStart counts bytes and not
        // characters. Byte offsets in a decoding error therefore count from the start of the body.
        row.content = ScriptText(entry.path(), std::string_view(bytes).substr(header.bodyStart));
        row.guid = GuidOrFresh(entry.path().string(), header.guid);
        if (header.description) {
            row.description = header.description;
        } else {
            // For "12_add index.sql" digits is 2 and the length 16 - 4 - 2 = 10, giving "_add
            // index". The subtraction cannot wrap, because the digits stop at the dot of the
            // extension at the latest.
            std::string rest = name.substr(digits, name.size() - 4 - digits);
            // One separator is dropped, so "12__x.sql" yields "_x". For "12.sql" nothing is left
            // and the description is an empty string, not null.
            if (!rest.empty() && std::strchr("_-. ", rest[0]) != nullptr) rest.erase(0, 1);
            std::string where = entry.path().string() + ": file name";
            row.description = CheckedText(where, Decoded(where, rest, Utf8ToUtf16), "description");
        }
        found.push_back({serial, name, std::move(row)});
    }
    // Directory order is unspecified, so sorting makes the row order repeatable. Two files with
    // the same serial are both kept, ordered by name.
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return std::tie(a.serial, a.name) < std::tie(b.serial, b.name);
    });
    std::vector<ScriptRow> rows;
    rows.reserve(found.size());
    for (Found& f : found) rows.push_back(std::move(f.row));
    return rows;
}

std::vector<ScriptRow> LoadScriptList(const std::string& listFile) {
    fs::path listPath(listFile);
    std::string text = ReadFile(listPath);
    // The list itself is UTF-8, so a mark is harmless here; left in place it would stick to the
    // first field and spoil its serial number.
    if (StartsWithUtf8Bom(text)) text.erase(0, 3);
    fs::path base = listPath.parent_path();

    std::vector<ScriptRow> rows;
    std::istringstream lines(text);
    std::string line;
    for (int lineNumber = 1; std::getline(lines, line); ++lineNumber) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string trimmed = Trim(line);
        if (trimmed.empty() || trimmed[0] == '#') continue;
        std::string where = listFile + ": line " + std::to_string(lineNumber);
        std::vector<std::string> fields;
        std::size_t start = 0;
        // Collects the fields that end in a bar; the text after the last bar is added below.
        // "7|yes||Add index|a.sql" gives five fields with the third empty, which asks for a new
        // GUID. A bar cannot be escaped, so one inside a description makes a sixth field and is
        // refused.
        for (std::size_t bar; (bar = line.find('|', start)) != std::string::npos; start = bar + 1)
            fields.push_back(Trim(std::string_view(line).substr(start, bar - start)));
        fields.push_back(Trim(std::string_view(line).substr(start)));
        if (fields.size() != 5)
            throw JetError(where + ": expected 5 fields serial|released|guid|description|file, found " +
                           std::to_string(fields.size()));

        ScriptRow row;
        if (!ParseSerial(fields[0], row.serialNum))
            throw JetError(where + ": serial number '" + fields[0] + "' is not a whole number of 32 bits");
        std::string released = Lower(fields[1]);
        if (released == "yes" || released == "true" || released == "1") {
            row.isCommited = true;
        } else if (released == "no" || released == "false" || released == "0") {
            row.isCommited = false;
        } else {
            throw JetError(where + ": released must be yes or no, not '" + fields[1] + "'");
        }
        row.guid = GuidOrFresh(where, fields[2]);
        row.description = CheckedText(where, Decoded(where, fields[3], Utf8ToUtf16), "description");
        if (fields[4].empty()) throw JetError(where + ": no script file named");
        // Relative names count from the folder of the list file, not from the working directory.
        fs::path script = fs::path(fields[4]).is_absolute() ? fs::path(fields[4]) : base / fields[4];
        std::string bytes;
        try {
            bytes = ReadFile(script);
        } catch (const JetError& e) {
            throw JetError(where + ": " + e.what());
        }
        RejectUtf8Mark(script, bytes);
        // Directive lines are not interpreted here: the whole file becomes the content, even if it
        // opens with "-- guid:".
        row.content = ScriptText(script, bytes);
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace jetwriter

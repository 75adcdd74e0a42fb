#include "profile_document.h"

#include "platform/gbk.h"

namespace win::profile {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kNewLineEnd = "\r\n";

enum class Kind { Blank, Comment, Section, Entry };

struct Parsed {
    Kind kind = Kind::Blank;
    std::string_view name;        // section or key name, trimmed
    std::string_view value;       // value of an entry, trimmed
    std::size_t nameEnd = 0;      // offset just past the key name in the line (entries)
    bool hasValue = false;        // an entry line with '=': only those are keys that read
};

// Position of the first single-byte `c` at or after `from`, stepping over double-byte
// characters whole: ']' and '[' are valid second bytes of GBK characters.
std::size_t FindChar(std::string_view s, char c, std::size_t from) {
    for (std::size_t i = from; i < s.size(); i += text::CharLength(s, i)) {
        if (s[i] == c && text::CharLength(s, i) == 1) return i;
    }
    return std::string_view::npos;
}

Parsed Classify(std::string_view line) {
    Parsed p;
    std::size_t start = 0;
    while (start < line.size() && IsBlank(line[start])) ++start;
    if (start == line.size()) return p;
    if (line[start] == ';') {
        p.kind = Kind::Comment;
        return p;
    }
    if (line[start] == '[') {
        p.kind = Kind::Section;
        std::size_t close = FindChar(line, ']', start + 1);
        // A header without its ']' still opens the section named by the rest of the line.
        p.name = Trim(line.substr(start + 1, close == std::string_view::npos ? std::string_view::npos
                                                                              : close - start - 1));
        return p;
    }
    p.kind = Kind::Entry;
    std::size_t eq = FindChar(line, '=', start);
    std::string_view key = line.substr(start, eq == std::string_view::npos ? std::string_view::npos : eq - start);
    p.name = Trim(key);
    p.nameEnd = start + p.name.size();
    if (eq != std::string_view::npos) {
        p.value = Trim(line.substr(eq + 1));
        p.hasValue = true;
    }
    return p;
}

bool SameName(std::string_view a, std::string_view b) { return text::EqualsIgnoreCase(a, Trim(b)); }

}  // namespace

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\x1A'; }

std::string_view Trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    // A second byte of a double-byte character is never below 0x40, so no blank is one.
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

Document::Document(std::string_view content) {
    if (content.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
        bom_ = kUtf8Bom;
        content.remove_prefix(kUtf8Bom.size());
    }
    std::size_t pos = 0;
    while (pos < content.size()) {
        std::size_t lf = content.find('\n', pos);
        Line line;
        if (lf == std::string_view::npos) {
            line.text = content.substr(pos);
            pos = content.size();
        } else {
            bool crlf = lf > pos && content[lf - 1] == '\r';
            line.text = content.substr(pos, lf - pos - (crlf ? 1 : 0));
            line.end = crlf ? "\r\n" : "\n";
            pos = lf + 1;
        }
        lines_.push_back(std::move(line));
    }
}

std::string Document::Content() const {
    std::string out = bom_;
    for (const Line& line : lines_) {
        out += line.text;
        out += line.end;
    }
    return out;
}

std::optional<Document::Span> Document::FindSection(std::string_view section) const {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        Parsed p = Classify(lines_[i].text);
        if (p.kind != Kind::Section || !SameName(p.name, section)) continue;
        std::size_t end = i + 1;
        while (end < lines_.size() && Classify(lines_[end].text).kind != Kind::Section) ++end;
        return Span{i, end};
    }
    return std::nullopt;
}

std::optional<std::size_t> Document::FindKey(const Span& span, std::string_view key) const {
    for (std::size_t i = span.header + 1; i < span.end; ++i) {
        Parsed p = Classify(lines_[i].text);
        if (p.kind == Kind::Entry && SameName(p.name, key)) return i;
    }
    return std::nullopt;
}

std::optional<std::string> Document::Value(std::string_view section, std::string_view key) const {
    std::optional<Span> span = FindSection(section);
    if (!span) return std::nullopt;
    // A line without '=' is no key, also when a real key of the same name follows it.
    for (std::size_t i = span->header + 1; i < span->end; ++i) {
        Parsed p = Classify(lines_[i].text);
        if (p.kind == Kind::Entry && p.hasValue && SameName(p.name, key)) return std::string(p.value);
    }
    return std::nullopt;
}

std::vector<std::string> Document::SectionNames() const {
    std::vector<std::string> names;
    for (const Line& line : lines_) {
        Parsed p = Classify(line.text);
        if (p.kind == Kind::Section) names.emplace_back(p.name);
    }
    return names;
}

std::vector<std::string> Document::KeyNames(std::string_view section) const {
    std::vector<std::string> names;
    std::optional<Span> span = FindSection(section);
    if (!span) return names;
    for (std::size_t i = span->header + 1; i < span->end; ++i) {
        Parsed p = Classify(lines_[i].text);
        if (p.kind == Kind::Entry && p.hasValue && !p.name.empty()) names.emplace_back(p.name);
    }
    return names;
}

void Document::EndLine(std::size_t index) {
    if (lines_[index].end.empty()) lines_[index].end = kNewLineEnd;
}

bool Document::Set(std::string_view section, std::string_view key, std::string_view value) {
    section = Trim(section);
    key = Trim(key);
    std::string entry = std::string(key) + "=" + std::string(value);
    std::optional<Span> span = FindSection(section);
    if (!span) {
        // As Windows does, the new section follows the last line directly, without a blank
        // line in between.
        if (!lines_.empty()) EndLine(lines_.size() - 1);
        lines_.push_back({"[" + std::string(section) + "]", std::string(kNewLineEnd)});
        lines_.push_back({std::move(entry), std::string(kNewLineEnd)});
        return true;
    }
    if (std::optional<std::size_t> at = FindKey(*span, key)) {
        Line& line = lines_[*at];
        std::string replaced = line.text.substr(0, Classify(line.text).nameEnd) + "=" + std::string(value);
        if (replaced == line.text) return false;
        line.text = std::move(replaced);
        return true;
    }
    // After the section's last entry, so that blank lines and comments that close the
    // section stay between it and the next one.
    std::size_t after = span->header;
    for (std::size_t i = span->header + 1; i < span->end; ++i) {
        if (Classify(lines_[i].text).kind == Kind::Entry) after = i;
    }
    EndLine(after);
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(after + 1), {std::move(entry), std::string(kNewLineEnd)});
    return true;
}

bool Document::DeleteKey(std::string_view section, std::string_view key) {
    std::optional<Span> span = FindSection(section);
    if (!span) return false;
    std::optional<std::size_t> at = FindKey(*span, key);
    if (!at) return false;
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*at));
    return true;
}

bool Document::DeleteSection(std::string_view section) {
    std::optional<Span> span = FindSection(section);
    if (!span) return false;
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(span->header),
                 lines_.begin() + static_cast<std::ptrdiff_t>(span->end));
    return true;
}

}  // namespace win::profile

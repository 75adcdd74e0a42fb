// The text of one INI file as its lines, with the lookups and edits of the private-profile
// calls. Every line keeps its own bytes and line end; an edit touches only the lines it must.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace win::profile {

// Blanks that surround names and values (Windows also skips the old end-of-file byte 0x1A).
bool IsBlank(char c);
std::string_view Trim(std::string_view s);

class Document {
public:
    // Lines end in LF or CR LF; the last line may have no end. A leading UTF-8 byte-order
    // mark is set aside and put back by Content().
    explicit Document(std::string_view content);
    std::string Content() const;

    // The value of the first line of `key` in the first section named `section`, blanks
    // trimmed, quotes kept. Nothing when missing, and nothing when that first line has no '='
    // (Windows reads such a line as a name without a value: the caller's default applies).
    std::optional<std::string> Value(std::string_view section, std::string_view key) const;
    // Section names as written, in file order; a section that appears twice (in any letter
    // case) is listed twice, as Windows lists it.
    std::vector<std::string> SectionNames() const;
    // Key names of the first section named `section`, in file order, a key written twice listed
    // twice; lines without '=' are left out, as Windows leaves them out of a key enumeration.
    std::vector<std::string> KeyNames(std::string_view section) const;

    // The edits return true when the text changed.
    // Replaces the first line of the key in place (its key spelling and line end kept; a line
    // without '=' gets its value, as on Windows), or
    // adds "key=value" after the section's last entry, or adds the section at the end of the
    // text. New lines end in CR LF.
    bool Set(std::string_view section, std::string_view key, std::string_view value);
    // Removes the first line of the key.
    bool DeleteKey(std::string_view section, std::string_view key);
    // Removes the section's header and every line up to the next section header.
    bool DeleteSection(std::string_view section);

private:
    struct Line {
        std::string text;  // without its line end
        std::string end;   // "\r\n", "\n", or "" for a last line without an end
    };
    struct Span {
        std::size_t header;  // index of the header line
        std::size_t end;     // index of the next header, or the number of lines
    };

    std::optional<Span> FindSection(std::string_view section) const;
    std::optional<std::size_t> FindKey(const Span& span, std::string_view key) const;
    // Makes sure line `index` ends, so that a line can follow it.
    void EndLine(std::size_t index);

    std::string bom_;
    std::vector<Line> lines_;
};

}  // namespace win::profile

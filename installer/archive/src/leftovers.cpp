/*
 * Recognises temporary files left by interrupted work from the shape of their names alone, without
 * looking at the disk. Both tests measure a tail of fixed length from the end and then check what
 * comes before it.
 */
#include "archive/leftovers.h"

#include <cctype>

namespace archive {

namespace {

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

bool IsExtractionLeftover(const std::string& name) {
    // "." + at least one byte of the name + "." + 16 hex digits + ".part"
    constexpr std::size_t kTail = 1 + 16 + 5;
    if (name.size() < 2 + kTail || name[0] != '.' || !EndsWith(name, ".part")) return false;
    // For ".a.0123456789abcdef.part", 24 bytes long, this is 2: the dot before the digits.
    const std::size_t dot = name.size() - kTail;
    if (name[dot] != '.') return false;
    for (std::size_t i = dot + 1; i < dot + 17; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

// With the suffix ".zip", "x.zip.part-Ab12Cd" matches: mark is 5 and "x.zip" remains.
// ".zip.part-Ab12Cd" fails, as a byte must precede the suffix.
bool IsArchiveLeftover(const std::string& name, const std::string& finalSuffix) {
    constexpr std::size_t kTail = 6 + 6;  // ".part-" and what mkstemp puts in place of XXXXXX
    if (name.size() <= kTail + finalSuffix.size()) return false;
    const std::size_t mark = name.size() - kTail;
    if (name.compare(mark, 6, ".part-") != 0) return false;
    for (std::size_t i = mark + 6; i < name.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
    return EndsWith(name.substr(0, mark), finalSuffix);
}

}  // namespace archive

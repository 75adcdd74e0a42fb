/*
 * Cuts comma text into words and offers checked access to a word and the stripping of a quoted
 * name. The functions keep no state, and they step by whole GBK characters so that a double-byte
 * character is not split.
 */
#include "dbupgrade/statement_words.h"

#include "dbupgrade/db_error.h"
#include "platform/gbk.h"

namespace dbupgrade {
namespace {

bool IsBlank(char c) {
    const auto code = static_cast<unsigned char>(c);
    return code >= 1 && code <= 32;
}

// Word ends: a character of code 0 to 32, or the separator.
bool EndsWord(char c) { return static_cast<unsigned char>(c) <= 32 || c == ','; }

}  // namespace

// Blanks separate words as commas do, and blanks around a comma belong to it: a b , "c, d" gives
// a, b and c, d. Two commas in a row enclose an empty word.
std::vector<std::string> SplitCommaText(const std::string& text) {
    std::vector<std::string> words;
    const std::size_t n = text.size();
    std::size_t p = 0;
    while (p < n && IsBlank(text[p])) ++p;
    // A NUL ends the text, as it does for the class library's string routines.
    while (p < n && text[p] != '\0') {
        std::string word;
        if (text[p] == '"') {
            ++p;
            bool closed = false;
            // Byte length of the character appended last, needed to cut it whole when the quote
            // turns out to be unclosed.
            std::size_t lastLength = 0;
            while (p < n) {
                if (text[p] == '"') {
                    if (p + 1 < n && text[p + 1] == '"') {
                        word += '"';
                        lastLength = 1;
                        p += 2;
                        continue;
                    }
                    ++p;
                    closed = true;
                    break;
                }
                lastLength = win::text::CharLength(text, p);
                word.append(text, p, lastLength);
                p += lastLength;
            }
            // An unclosed quote runs to the end and loses its last character.
            if (!closed && word.size() >= lastLength) word.resize(word.size() - lastLength);
        } else {
            while (p < n && !EndsWord(text[p])) {
                const std::size_t len = win::text::CharLength(text, p);
                word.append(text, p, len);
                p += len;
            }
        }
        words.push_back(std::move(word));
        while (p < n && IsBlank(text[p])) ++p;
        if (p < n && text[p] == ',') {
            // A comma as the very last byte adds an empty word; one followed by blanks does not.
            if (p == n - 1) words.emplace_back();
            do {
                ++p;
            } while (p < n && IsBlank(text[p]));
        }
    }
    return words;
}

// The reference points into the list and is valid only as long as the list is unchanged.
const std::string& WordAt(const std::vector<std::string>& words, std::size_t index) {
    if (index >= words.size()) throw ListIndexError(index);
    return words[index];
}

// Drops each semicolon, then the first and last characters, whatever they are: 'abc'; gives abc.
std::string UnquoteName(const std::string& word) {
    std::string name;
    for (char c : word)
        if (c != ';') name += c;
    // Character boundaries, so that a GBK double-byte character is dropped whole.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < name.size(); i += win::text::CharLength(name, i)) starts.push_back(i);
    // With fewer than three characters nothing lies between the outer two.
    if (starts.size() < 3) return "";
    const std::size_t begin = starts[1];
    const std::size_t end = starts.back();
    return name.substr(begin, end - begin);
}

}  // namespace dbupgrade

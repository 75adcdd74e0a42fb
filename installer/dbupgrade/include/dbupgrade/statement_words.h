// Taking a DDL statement apart the way the guard reads it: the comma-text word list and the
// name inside a word.
#pragma once

#include <string>
#include <vector>

namespace dbupgrade {

// The words of a text by the class library's comma-text rules: words end at a character of
// code 32 or less or at ","; a word that starts with a double quote runs to the matching quote
// ("" inside stands for one quote). Two commas with only blanks between them give an empty
// word, as does a "," at the very end. A GBK double-byte character is one character, so its
// second byte never ends a word or closes a quote.
std::vector<std::string> SplitCommaText(const std::string& text);

// The word at a position; ListIndexError when the list is shorter.
const std::string& WordAt(const std::vector<std::string>& words, std::size_t index);

// The name in a word: every ";" removed, then the first and the last character dropped (a
// whole GBK double-byte character when it is one). Fewer than three characters give "".
std::string UnquoteName(const std::string& word);

}  // namespace dbupgrade

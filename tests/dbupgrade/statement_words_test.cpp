#include <gtest/gtest.h>

#include "dbupgrade/db_error.h"
#include "dbupgrade/statement_words.h"

namespace {

using dbupgrade::SplitCommaText;
using dbupgrade::UnquoteName;
using Words = std::vector<std::string>;

struct SplitCase {
    const char* text;
    Words words;
};

TEST(SplitCommaText, CommaTextRules) {
    const SplitCase cases[] = {
        {"", {}},
        {" \t\r\n ", {}},
        {"ALTER TABLE `orders` ADD COLUMN `note` varchar(20);",
         {"ALTER", "TABLE", "`orders`", "ADD", "COLUMN", "`note`", "varchar(20);"}},
        // Line breaks and runs of blanks separate like one blank.
        {"  CREATE\r\n\tTABLE  `t`(", {"CREATE", "TABLE", "`t`("}},
        // The comma separates; blanks around it do not add words; two commas give an empty word.
        {"DROP INDEX `i`, ADD UNIQUE", {"DROP", "INDEX", "`i`", "ADD", "UNIQUE"}},
        {"a,b , ,c", {"a", "b", "", "c"}},
        {"a,", {"a", ""}},
        // Double quotes group, a doubled quote stands for one; an unclosed quote loses its last character.
        {"x \"a b\"\"c\" y", {"x", "a b\"c", "y"}},
        {"x \"abc", {"x", "ab"}},
        {"\"a\"b", {"a", "b"}},
        // Backquotes, single quotes and parentheses are word characters.
        {"'it''s' (x)", {"'it''s'", "(x)"}},
        // A double-byte character is one character: its second byte never separates or closes a quote.
        {"\x81\x2C\xB1\xED a", {"\x81\x2C\xB1\xED", "a"}},
        {"\"\xD5\x22\" z", {"\xD5\x22", "z"}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitCommaText(c.text), c.words) << c.text;
}

TEST(UnquoteName, DropsSemicolonsAndTheOuterCharacters) {
    const std::pair<const char*, const char*> cases[] = {
        {"`orders`", "orders"}, {"`note`;", "note"},  {"`a;b`", "ab"},         {"orders", "rder"},
        {"ab", ""},             {"`;`", ""},          {"`x`", "x"},            {"", ""},
        {"`idx_note`(`note`)", "idx_note`(`note`"},
        // A double-byte character at either end goes whole.
        {"\xB1\xED" "ab" "\xB1\xED", "ab"},         {"`\xB1\xED`", "\xB1\xED"},
    };
    for (const auto& [word, name] : cases) EXPECT_EQ(UnquoteName(word), name) << word;
}

TEST(WordAt, RaisesBeyondTheList) {
    const Words words = {"CREATE", "TABLE"};
    EXPECT_EQ(dbupgrade::WordAt(words, 1), "TABLE");
    EXPECT_THROW(dbupgrade::WordAt(words, 2), dbupgrade::ListIndexError);
}

}  // namespace

// Line breaking of message texts, with a fixed-width measure: ASCII 6 pixels, others 13.
#include <gtest/gtest.h>

#include <algorithm>

#include "shell/text_wrap.h"

namespace {

using installer::WrapText;
using Lines = std::vector<std::string>;

// The tests are compiled with a GBK execution character set; the wrapper works on UTF-8.
std::string U8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

// Character length comes from the lead byte alone, so the text has to be well-formed UTF-8. "abc"
// measures 18, and "abc" followed by one Chinese character 18 + 13 = 31.
double Measure(std::string_view s) {
    double width = 0;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        width += len == 1 ? 6 : 13;
        i += len;
    }
    return width;
}

// The widths sit close to the break points. "aaa bbb" is 42 wide and fits in 45, while the next
// word would make 66. Three Chinese characters take 39 of 40 and a fourth would make 52.
TEST(WrapText, BreaksAsTheSystemDoes) {
    struct Case {
        const char* name;
        std::string text;  // UTF-8
        double width;
        Lines lines;
    } cases[] = {
        {"fits", "abc", 60, {"abc"}},
        {"empty", "", 60, {""}},
        {"latin words at spaces", "aaa bbb ccc", 45, {"aaa bbb", "ccc"}},
        {"between any two chinese characters", U8(u8"欢迎使用安装"), 40, {U8(u8"欢迎使"), U8(u8"用安装")}},
        {"chinese after latin without a space", U8(u8"abc安装"), 30, {"abc", U8(u8"安装")}},
        {"long word broken between letters", "abcdefghij", 30, {"abcde", "fghij"}},
        {"crlf, lf and cr end lines, empty line kept", "a\r\n\r\nb\nc\rd", 60, {"a", "", "b", "c", "d"}},
        {"spaces at a break are dropped", "aaa    bbb", 30, {"aaa", "bbb"}},
        {"leading spaces of a paragraph are kept", "  a", 60, {"  a"}},
    };
    for (const Case& c : cases) EXPECT_EQ(WrapText(c.text, c.width, Measure), c.lines) << c.name;
}

TEST(WrapText, EveryLineFitsAndNothingIsLost) {
    std::string text;
    // Six words (at i = 0, 7, 14, 21, 28 and 35) stand among 34 Chinese characters, so breaks of
    // both kinds occur.
    for (int i = 0; i < 40; ++i) text += i % 7 == 0 ? " word " : U8(u8"安");
    Lines lines = WrapText(text, 100, Measure);
    std::string joined;
    for (const std::string& line : lines) {
        EXPECT_LE(Measure(line), 100) << line;
        joined += line;
    }
    // Spaces at a break are dropped, so both sides are compared without them. Erasing the byte is
    // harmless in UTF-8, where longer characters hold no byte below 0x80.
    auto strip = [](std::string s) {
        s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
        return s;
    };
    EXPECT_EQ(strip(joined), strip(text));
}

}  // namespace

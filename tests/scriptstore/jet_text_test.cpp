// The text encoder's choice between plain UTF-16LE and the compressed form, byte for byte.
// (The store tests show that real readers decode both forms.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jetwriter/jet_error.h"
#include "jetwriter/jet_text.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Each case pairs a text and the compression switch with the exact bytes wanted. The table feeds
// one parameterised test that compares whole byte vectors, while texts that must throw have a
// separate test, as they have no bytes to compare.
struct EncodeCase {
    const char* name;
    std::u16string text;
    bool allowCompression;
    Bytes expected;
};

// The expected bytes follow from lengths. Compressed text costs 2 marker bytes, 1 per one-byte
// character, 2 per other character and 1 zero per switch between runs. So "abc" takes 5 bytes
// against 6 and is compressed, while "ab" ties at 4 and stays plain. "abc中cd" takes 11 against 12,
// but "ab中cd" ties at 10. A zero means "switch", so a character with a zero low byte cannot stand
// in a compressed text.
const EncodeCase kCases[] = {
    {"EmptyTextIsEmpty", u"", true, {}},
    {"AsciiIsCompressed", u"abc", true, {0xFF, 0xFE, 'a', 'b', 'c'}},
    {"CompressionOnlyWhenAllowed", u"ab", false, {'a', 0, 'b', 0}},
    {"TwoCharactersAreNotWorthTheMarker", u"ab", true, {'a', 0, 'b', 0}},
    {"ChineseStaysPlain", u"中文", true, {0x2D, 0x4E, 0x87, 0x65}},
    {"MixedTextSwitchesRuns", u"abc中cd", true, {0xFF, 0xFE, 'a', 'b', 'c', 0, 0x2D, 0x4E, 0, 'c', 'd'}},
    {"NoGainNoCompression", u"ab中cd", true, {'a', 0, 'b', 0, 0x2D, 0x4E, 'c', 0, 'd', 0}},
    {"ASingleOneByteCharacterInsideATwoByteRunStaysThere", u"abcd中x文cd", true,
     {0xFF, 0xFE, 'a', 'b', 'c', 'd', 0, 0x2D, 0x4E, 'x', 0, 0x87, 0x65, 0, 'c', 'd'}},
    {"ZeroLowByteRulesOutCompression", u"abc\u4E00", true, {'a', 0, 'b', 0, 'c', 0, 0x00, 0x4E}},
    {"NulRulesOutCompression", std::u16string(u"ab\0c", 4), true, {'a', 0, 'b', 0, 0, 0, 'c', 0}},
    {"LeadingByteOrderMarkIsAlwaysCompressed", u"\uFEFFx", false, {0xFF, 0xFE, 0, 0xFF, 0xFE, 'x', 0}},
    {"LoneByteOrderMark", u"\uFEFF", false, {0xFF, 0xFE, 0, 0xFF, 0xFE}},
    {"SurrogatePairIsKept", u"\U0001F600", true, {0x3D, 0xD8, 0x00, 0xDE}},
};

// GoogleTest finds this by argument lookup and prints the name in place of a dump of the struct's
// raw bytes.
void PrintTo(const EncodeCase& c, std::ostream* os) { *os << c.name; }

class EncodeJetText : public testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeJetText, ProducesTheExpectedBytes) {
    EXPECT_EQ(jetwriter::EncodeJetText(GetParam().text, GetParam().allowCompression), GetParam().expected);
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, EncodeJetText, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<EncodeCase>& info) { return info.param.name; });

TEST(EncodeJetTextErrors, RejectsTextsNoReaderCouldGetBack) {
    // Plain, the leading U+FEFF would read as the compression marker; compressed, U+4E00
    // cannot be written.
    EXPECT_THROW(jetwriter::EncodeJetText(u"\uFEFF\u4E00", true), jetwriter::JetError);
    // A high surrogate must be followed by a low one, and a low one cannot stand alone; either
    // fault throws even though compression is allowed.
    EXPECT_THROW(jetwriter::EncodeJetText(u"a\xD800" u"b", true), jetwriter::JetError);
    EXPECT_THROW(jetwriter::EncodeJetText(u"\xDC00", true), jetwriter::JetError);
}

}  // namespace

// Stores built from rows in memory, read back by three independent readers: mdb-reader under
// node, mdbtools' mdb-json, and libmdb through its bind interface. Each must deliver exactly
// the rows that were written, in the order they were written.
#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "jetwriter/jet_error.h"
#include "jetwriter/jet_format.h"
#include "jetwriter/script_store.h"
#include "store_readers.h"
#include "support/temp_machine.h"

namespace {

using jetwriter::ScriptRow;
using namespace scriptstore_test;

std::u16string Ascii(std::size_t n) {
    std::u16string s;
    for (std::size_t i = 0; i < n; ++i) s += static_cast<char16_t>(u'a' + i % 26);
    return s;
}

std::u16string Chinese(std::size_t n) {
    static const std::u16string pool = u"数据库升级脚本中文测试表字段索引";
    std::u16string s;
    for (std::size_t i = 0; i < n; ++i) s += pool[i % pool.size()];
    return s;
}

ScriptRow Script(std::int32_t serial, std::optional<std::u16string> content, bool released = true,
                 std::optional<std::u16string> guid = u"{00000000-0000-0000-0000-000000000000}",
                 std::optional<std::u16string> description = u"d") {
    return ScriptRow{serial, released, std::move(content), std::move(guid), std::move(description)};
}

struct StoreCase {
    const char* name;
    std::function<std::vector<ScriptRow>()> rows;
};

const StoreCase kCases[] = {
    {"NoRows", [] { return std::vector<ScriptRow>{}; }},
    {"RowsOverManyDataPages",
     [] {
         std::vector<ScriptRow> rows;
         for (int i = 1; i <= 600; ++i)
             rows.push_back(Script(i, u"update t set n = " + Ascii(i % 40) + u";", i % 3 != 0));
         return rows;
     }},
    {"MemoLengthsAroundTheStorageLimits",
     [] {
         // Stored sizes: ASCII up to 1024 characters is compressed (2 + n bytes), longer
         // ASCII and all Chinese take two bytes a character.
         const std::size_t inlineLimit = jetwriter::kMaxInlineLongValue;  // 64 bytes
         const std::size_t segment = jetwriter::kLongValueSegment;        // 4076 bytes
         return std::vector<ScriptRow>{
             Script(1, Ascii(inlineLimit - 2)),      // 64 bytes: last inline size
             Script(2, Ascii(inlineLimit - 1)),      // 65 bytes: one LVAL row
             Script(3, Chinese(segment / 2)),        // 4076 bytes: largest single LVAL row
             Script(4, Chinese(segment / 2 + 1)),    // 4078 bytes: chain of two
             Script(5, Chinese(segment)),            // two full segments
             Script(6, Chinese(segment + 1)),        // three segments, the last one short
             Script(7, Ascii(1024)),                 // longest compressed memo
             Script(8, Ascii(1025)),                 // stored uncompressed
             Script(9, Chinese(20000)),              // 40000 bytes
             Script(10, std::nullopt),
             Script(11, u""),
         };
     }},
    {"TextsNullsFlagsAndSerials",
     [] {
         return std::vector<ScriptRow>{
             Script(INT32_MIN, u"select 1;", false, std::nullopt, std::nullopt),
             Script(-1, u"", true, u"", u""),
             Script(0, u"ALTER TABLE `病人` ADD COLUMN `备注` varchar(255);", true,
                    u"{6F9619FF-8B86-D011-B42D-00C04FC964FF}", u"给病人表加备注"),
             Script(5, u"first of two with number 5", true, u"g", std::u16string(255, u'x')),
             Script(5, u"second of two with number 5", false, u"h", Chinese(255)),
             Script(7, u"line 1\r\nline 2\n\t\"quoted\" back\\slash 'single'", true, u"a|b,c", u"x\ny"),
             // U+FEFF at the start forces the compressed form; U+4E00 rules it out.
             Script(8, u"\uFEFFselect 'bom';", true, u"\uFEFFguid", u"\uFEFF"),
             Script(9, u"一丁七万丈三上下", true, u"一", u"\u0100\u0200"),
             // Long memos are stored plain, except where the leading U+FEFF needs the marker.
             Script(10, u"\uFEFF" + Ascii(2000)),
             Script(11, u"\uFEFF" + Chinese(3000)),
             Script(INT32_MAX, u"select 2;", true),
         };
     }},
    {"MoreThan512Pages",
     [] {
         // Long scripts interleave LVAL pages with the data pages, so the table's pages span
         // more than a type 0 usage map can hold.
         std::vector<ScriptRow> rows;
         for (int i = 1; i <= 250; ++i) rows.push_back(Script(i, Chinese(4000 + i), i % 2 == 0));
         return rows;
     }},
};

void PrintTo(const StoreCase& c, std::ostream* os) { *os << c.name; }

class StoreReaders : public testing::TestWithParam<StoreCase> {};

TEST_P(StoreReaders, EveryReaderReturnsTheRowsAsWritten) {
    std::vector<ScriptRow> rows = GetParam().rows();
    testing_support::TempDir dir;
    std::string file = dir.path() + "/AccessUpdate.mdb";
    jetwriter::WriteScriptStore(file, rows);
    std::vector<StoredRow> expected = Expected(rows);

    EXPECT_EQ(ReadWithLibmdb(file, 200000), expected);  // as mdb-json: enough for every case
    EXPECT_EQ(ReadWithMdbJson(file), AsMdbToolsShowIt(expected));
    std::string script = NodeDumpScript();
    SKIP_WITHOUT_NODE(script);
    EXPECT_EQ(ReadWithMdbReader(script, file), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, StoreReaders, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<StoreCase>& info) { return info.param.name; });

std::vector<unsigned char> Bytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The large case must really exercise the usage map that points to bitmap pages.
TEST(StoreLayout, LargeTableUsesTheIndirectUsageMap) {
    testing_support::TempDir dir;
    std::string file = dir.path() + "/big.mdb";
    jetwriter::WriteScriptStore(file, kCases[4].rows());
    std::vector<unsigned char> image = Bytes(file);
    ASSERT_GT(image.size() / jetwriter::kPageSize, 512u);
    const std::size_t definition = 3 * jetwriter::kPageSize;  // sql_script follows the catalog
    ASSERT_EQ(image[definition], 0x02);
    std::uint32_t pointer = image[definition + 55] | image[definition + 56] << 8 | image[definition + 57] << 16 |
                            static_cast<std::uint32_t>(image[definition + 58]) << 24;
    std::size_t page = (pointer >> 8) * jetwriter::kPageSize;
    std::size_t row = image[page + 14 + 2 * (pointer & 0xFF)] | image[page + 15 + 2 * (pointer & 0xFF)] << 8;
    EXPECT_EQ(image[page + row], 0x01) << "usage map type";
}

TEST(StoreSchema, MdbtoolsListsTheTableWithItsColumnTypes) {
    testing_support::TempDir dir;
    std::string file = dir.path() + "/s.mdb";
    jetwriter::WriteScriptStore(file, {Script(1, u"select 1;")});
    EXPECT_EQ(MdbToolsOutput("mdb-tables -1", file), "sql_script\n");
    EXPECT_EQ(MdbToolsOutput("mdb-tables -1 -S", file), "MSysObjects\nsql_script\n");
    std::string schema = MdbToolsOutput("mdb-schema", file);
    for (const char* column : {"[serial_num]\t\t\tLong Integer", "[is_commited]\t\t\tBoolean",
                               "[s_content]\t\t\tMemo/Hyperlink", "[s_guid]\t\t\tText (255)",
                               "[s_dec]\t\t\tText (255)"})
        EXPECT_NE(schema.find(column), std::string::npos) << column << "\nin:\n" << schema;
    // The property reader once read stale memory for tables without a property block.
    for (const char* object : {"sql_script", "MSysObjects"}) {
        CommandResult props = RunCommand("mdb-prop " + Quoted(file) + " " + object);
        EXPECT_EQ(props.exitCode, 0);
        EXPECT_EQ(props.err, "") << object;
    }
}

// libmdb copies each value into a buffer of its bind size, terminator included: a memo is
// read whole only when the bind size exceeds its UTF-8 length.
TEST(LibmdbBindSize, LongMemoIsWholeOnlyWithABindSizeAboveItsUtf8Length) {
    testing_support::TempDir dir;
    std::string file = dir.path() + "/long.mdb";
    std::u16string memo = Chinese(30000);
    jetwriter::WriteScriptStore(file, {Script(1, memo)});
    const std::size_t utf8Length = jetwriter::Utf16ToUtf8(memo).size();  // 90000

    auto readLength = [&](std::size_t bindSize) {
        std::vector<StoredRow> rows = ReadWithLibmdb(file, bindSize);
        return rows.size() == 1 && rows[0].content ? rows[0].content->size() : 0;
    };
    EXPECT_LT(readLength(0), utf8Length) << "the default bind size cuts the memo";
    EXPECT_LT(readLength(utf8Length), utf8Length);
    EXPECT_EQ(readLength(utf8Length + 1), utf8Length);
}

}  // namespace

namespace {

struct Unstorable {
    const char* name;
    ScriptRow row;
    const char* message;
};

void PrintTo(const Unstorable& c, std::ostream* os) { *os << c.name; }

const Unstorable kUnstorable[] = {
    {"TextBeyond255Characters", Script(1, u"", true, std::u16string(256, u'g')),
     "row 2, column s_guid: text of 256 characters exceeds 255"},
    {"MarkThenZeroLowByte", Script(1, u"", true, u"g", u"\uFEFF\u4E00"), "row 2, column s_dec: text starts with U+FEFF"},
    {"LoneSurrogate", Script(1, u"select '\xD800';"), "row 2, column s_content: text holds an unpaired surrogate"},
    {"MemoBeyond24BitLength", Script(1, Chinese(jetwriter::kMaxLongValueBytes / 2 + 1)),
     "row 2, column s_content: a long value of 16777216 bytes exceeds the limit"},
};

class StoreRejects : public testing::TestWithParam<Unstorable> {};

TEST_P(StoreRejects, AValueTheFormatCannotHoldNamingRowAndColumn) {
    try {
        jetwriter::BuildScriptStore({Script(1, u"fine"), GetParam().row});
        FAIL() << "no error";
    } catch (const jetwriter::JetError& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StoreRejects, testing::ValuesIn(kUnstorable),
                         [](const testing::TestParamInfo<Unstorable>& info) { return info.param.name; });

}  // namespace

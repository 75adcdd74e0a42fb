#include "archive/entry_names.h"

#include <gtest/gtest.h>

#include "platform/gbk.h"

namespace {

using archive::DecodeEntryName;
using archive::SafeEntryPath;

TEST(EntryNames, RefusesNamesThatLeaveTheDestination) {
    const char* refused[] = {"../evil.txt", "a/../../evil.txt", "a\\..\\evil.txt", "..", "/etc/passwd",
                             "\\Windows\\evil.dll", "C:/evil.txt", "c:evil.txt", "a/b:stream", "", "/", "./"};
    for (const char* name : refused) EXPECT_FALSE(SafeEntryPath(name).has_value()) << name;
}

TEST(EntryNames, SplitsAtBothSeparatorsOnlyOutsideDoubleByteCharacters) {
    struct Case {
        std::string name;
        std::vector<std::string> components;
        bool isDirectory;
    } cases[] = {
        {"a/b\\c.txt", {"a", "b", "c.txt"}, false},
        {"./a//b/", {"a", "b"}, true},
        {"..a/b..", {"..a", "b.."}, false},
        // 乗 is 0x81 0x5C in GBK: its second byte is no separator.
        {"数据/乗.txt", {"数据", "乗.txt"}, false},
    };
    for (const Case& c : cases) {
        auto path = SafeEntryPath(c.name);
        ASSERT_TRUE(path.has_value()) << c.name;
        EXPECT_EQ(path->components, c.components) << c.name;
        EXPECT_EQ(path->isDirectory, c.isDirectory) << c.name;
    }
}

TEST(EntryNames, DecodesUtf8OnlyWhenFlaggedElseGbk) {
    const std::string gbk = "进货单.xls";  // this source's literals are GBK at run time
    const std::string utf8 = win::text::GbkToUtf8(gbk);
    EXPECT_EQ(DecodeEntryName(utf8, true), gbk);
    EXPECT_EQ(DecodeEntryName(gbk, false), gbk);
    // Bytes valid in both encodings are GBK without the flag: "目录" and "浣犲ソ" (whose GBK
    // bytes spell "你好" in UTF-8) stay themselves.
    EXPECT_EQ(DecodeEntryName("目录.txt", false), "目录.txt");
    EXPECT_EQ(DecodeEntryName("浣犲ソ.txt", false), "浣犲ソ.txt");
    EXPECT_EQ(DecodeEntryName("浣犲ソ.txt", true), "你好.txt");
    EXPECT_EQ(DecodeEntryName("plain/ascii.txt", false), "plain/ascii.txt");
    // A GBK name whose second byte is a backslash survives decoding unchanged.
    EXPECT_EQ(DecodeEntryName("乗", false), "乗");
}

}  // namespace

// Version blocks: what the writer builds, what the reader returns, the real resource compiler
// as the reference, and damaged blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/resources.h"
#include "platform/version.h"
#include "platform/version_block.h"
#include "support/resource_fixtures.h"
#include "support/temp_machine.h"

namespace {

using testing_support::ResRecord;
using win::res::ResourceId;
using win::version_block::Description;

// The defaults give the table name 080403A8, which several tests spell out in their query paths,
// so changing them breaks those look-ups.
Description SampleDescription(win::WORD language = 0x0804, win::WORD codePage = 936) {
    Description d;
    // The last part needs all 16 bits of an unsigned word: 42907 is 0xA79B. Packed in pairs, the
    // four parts become 0x00060004 and 0x0009A79B, the values WrittenBlockReadsBack expects.
    const win::WORD version[4] = {6, 4, 9, 42907};
    std::memcpy(d.fileVersion, version, sizeof version);
    std::memcpy(d.productVersion, version, sizeof version);
    d.language = language;
    d.codePage = codePage;
    // Two values are empty on purpose of the look-ups, which must tell an empty text from a
    // missing key. Comments has to stay last, because WrittenBlockReadsBack takes its expected
    // text from strings.back().
    d.strings = {
        {"CompanyName", "Velmora"},
        {"FileDescription", "离线安装程序"},
        {"FileVersion", "6.4.9.42907"},
        {"InternalName", ""},
        {"LegalCopyright", "Velmora"},
        {"LegalTrademarks", ""},
        {"OriginalFilename", "Velmora"},
        {"ProductName", "Brennic"},
        {"ProductVersion", "2"},
        {"Comments", "[WWW]\r\nIsServer=0\r\nMySql=Kanvio\r\n"},
    };
    return d;
}

// The block's bytes as a version resource of a .res file at a Windows path.
std::string WriteVersionRes(const testing_support::TempMachine& machine, const std::string& path,
                            const std::string& block) {
    // The resource is filed under type 16 (RT_VERSION), name 1 and language 0x0804 whatever
    // language the block itself declares, so the 0x0409 block is also stored under 0x0804.
    testing_support::WriteHostFile(machine.Host(path), testing_support::ResFileBytes({ResRecord{
                                                           ResourceId::Ordinal(16), ResourceId::Ordinal(1), 0x0804, block}}));
    return path;
}

// A file's version block read the way the programs read it.
std::vector<char> ReadBlock(const std::string& path) {
    // Starts at 1 so that the check below proves the size call really writes 0 to it.
    win::DWORD handle = 1;
    const win::DWORD size = win::GetFileVersionInfoSizeA(path.c_str(), &handle);
    EXPECT_EQ(handle, 0u);
    std::vector<char> buffer(size);
    // Both failures give an empty vector, which callers must test before they query it.
    if (size == 0 || !win::GetFileVersionInfoA(path.c_str(), handle, size, buffer.data())) return {};
    return buffer;
}

// A text value, or "<none>" when VerQueryValueA fails.
std::string Text(const std::vector<char>& block, const std::string& subBlock) {
    void* p = nullptr;
    win::UINT length = 0;
    // The marker keeps a failed query apart from a key whose value is empty, which returns "".
    if (!win::VerQueryValueA(block.data(), subBlock.c_str(), &p, &length)) return "<none>";
    const std::string text = static_cast<const char*>(p);
    // The reported length includes the closing NUL: "Brennic" has 7 characters and must report 8,
    // and an empty text reports 1.
    EXPECT_EQ(length, text.size() + 1) << subBlock;
    return text;
}

// The test framework builds a new fixture object for each test, so every test has its own machine
// and the same C:\v paths can be used again.
class VersionBlockTest : public ::testing::Test {
protected:
    testing_support::TempMachine machine;
};

TEST_F(VersionBlockTest, WrittenBlockReadsBack) {
    // A table name is the language and the code page as four hex digits each: 936 is 0x03A8,
    // giving 080403A8, and 1252 is 0x04E4, giving 040904E4.
    for (auto [language, codePage, table] : {std::tuple{0x0804, 936, "080403A8"}, std::tuple{0x0409, 1252, "040904E4"}}) {
        const Description d = SampleDescription(static_cast<win::WORD>(language), static_cast<win::WORD>(codePage));
        ASSERT_EQ(win::version_block::TableName(d.language, d.codePage), table);
        const std::string path = WriteVersionRes(machine, "C:\\v\\app.res", *win::version_block::Build(d));
        const std::vector<char> block = ReadBlock(path);
        ASSERT_FALSE(block.empty()) << win::GetLastError();

        void* p = nullptr;
        win::UINT length = 0;
        ASSERT_TRUE(win::VerQueryValueA(block.data(), "\\", &p, &length));
        ASSERT_EQ(length, sizeof(win::VS_FIXEDFILEINFO));
        win::VS_FIXEDFILEINFO fixed;
        // Copied out because the pointer leads into a plain char buffer; reading it through a
        // struct pointer would assume an alignment and type the buffer does not promise.
        std::memcpy(&fixed, p, sizeof fixed);
        EXPECT_EQ(fixed.dwSignature, win::VS_FFI_SIGNATURE);
        EXPECT_EQ(fixed.dwStrucVersion, 0x00010000u);
        EXPECT_EQ(fixed.dwFileVersionMS, 0x00060004u);
        EXPECT_EQ(fixed.dwFileVersionLS, 0x0009A79Bu);
        EXPECT_EQ(fixed.dwProductVersionMS, 0x00060004u);
        EXPECT_EQ(fixed.dwProductVersionLS, 0x0009A79Bu);
        EXPECT_EQ(fixed.dwFileFlagsMask, 0x3Fu);
        EXPECT_EQ(fixed.dwFileOS, win::VOS__WINDOWS32);
        EXPECT_EQ(fixed.dwFileType, win::VFT_APP);

        ASSERT_TRUE(win::VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &p, &length));
        ASSERT_EQ(length, 4u);
        win::DWORD translation = 0;
        std::memcpy(&translation, p, 4);
        // The language is the low word and the code page the high word, so 0x0804 with 936 reads
        // as 0x03A80804.
        EXPECT_EQ(translation, static_cast<win::DWORD>(codePage << 16 | language));

        const std::string prefix = std::string("\\StringFileInfo\\") + table + "\\";
        for (const auto& [key, value] : d.strings) EXPECT_EQ(Text(block, prefix + key), value) << key;
        // Keys and table names match in any letter case.
        EXPECT_EQ(Text(block, prefix + "LegalTradeMarks"), "");
        EXPECT_EQ(Text(block, prefix + "OriginalFileName"), "Velmora");
        EXPECT_EQ(Text(block, "\\stringfileinfo\\" + std::string(table) + "\\COMMENTS"), d.strings.back().second);
        // Neither a key that was not written nor a table of another name may fall back to some
        // other text.
        EXPECT_EQ(Text(block, prefix + "PrivateBuild"), "<none>");
        EXPECT_EQ(Text(block, "\\StringFileInfo\\00000000\\Comments"), "<none>");
        // Texts queried twice come back the same, and earlier pointers stay valid.
        void* first = nullptr;
        // This pointer is kept across the next query and read only afterwards, which would show a
        // second look-up overwriting the text of the first.
        ASSERT_TRUE(win::VerQueryValueA(block.data(), (prefix + "FileDescription").c_str(), &first, &length));
        EXPECT_EQ(Text(block, prefix + "ProductName"), "Brennic");
        EXPECT_STREQ(static_cast<const char*>(first), "离线安装程序");
    }
}

// The reference: the real resource compiler builds the same block from the equivalent .rc.
TEST_F(VersionBlockTest, MatchesTheResourceCompiler) {
    if (!testing_support::HaveWindres()) GTEST_SKIP() << "x86_64-w64-mingw32-windres is not installed";
    const Description d = SampleDescription();
    const std::string ours = *win::version_block::Build(d);
    std::string message;
    ASSERT_TRUE(testing_support::CompileRc(testing_support::RcVersionInfo(d), machine.Host("C:\\rc\\app.res"), &message))
        << message;

    win::HMODULE module = win::LoadLibraryExA("C:\\rc\\app.res", nullptr, win::LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    win::HRSRC found = win::FindResourceExA(module, win::RT_VERSION, win::MAKEINTRESOURCEA(1), 0x0804);
    ASSERT_NE(found, nullptr);
    // The bytes are copied with their explicit size, since the block is full of NULs, and before
    // FreeLibrary, after which the resource pointer must not be used.
    const std::string theirs(static_cast<const char*>(win::LockResource(win::LoadResource(module, found))),
                             win::SizeofResource(module, found));
    win::FreeLibrary(module);
    // Compared as a plain condition, so a mismatch prints this message and not two binary blocks.
    EXPECT_TRUE(theirs == ours) << "the blocks differ in layout";

    WriteVersionRes(machine, "C:\\v\\ours.res", ours);
    const std::vector<char> a = ReadBlock("C:\\rc\\app.res");
    const std::vector<char> b = ReadBlock("C:\\v\\ours.res");
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    for (const char* key : {"CompanyName", "FileDescription", "FileVersion", "InternalName", "LegalCopyright",
                            "LegalTradeMarks", "OriginalFileName", "ProductName", "ProductVersion", "Comments"}) {
        const std::string sub = std::string("\\StringFileInfo\\080403A8\\") + key;
        EXPECT_EQ(Text(a, sub), Text(b, sub)) << key;
        EXPECT_NE(Text(a, sub), "<none>") << key;
    }
    EXPECT_EQ(Text(a, "\\StringFileInfo\\080403A8\\Comments"), "[WWW]\r\nIsServer=0\r\nMySql=Kanvio\r\n");
    EXPECT_EQ(Text(a, "\\StringFileInfo\\080403A8\\FileDescription"), "离线安装程序");
    for (const char* sub : {"\\", "\\VarFileInfo\\Translation"}) {
        void *pa = nullptr, *pb = nullptr;
        win::UINT la = 0, lb = 0;
        ASSERT_TRUE(win::VerQueryValueA(a.data(), sub, &pa, &la));
        ASSERT_TRUE(win::VerQueryValueA(b.data(), sub, &pb, &lb));
        // Must stop the test on a mismatch, because the comparison below reads la bytes from both
        // values.
        ASSERT_EQ(la, lb);
        EXPECT_EQ(std::memcmp(pa, pb, la), 0) << sub;
    }
}

TEST_F(VersionBlockTest, FilesWithoutABlock) {
    struct Case {
        const char* what;
        std::string path;
        win::DWORD error;
    };
    testing_support::CopyRealProgram(machine.Host("C:\\v\\plain.exe"));
    testing_support::WriteHostFile(machine.Host("C:\\v\\other.res"),
                                   testing_support::ResFileBytes({ResRecord{ResourceId::Ordinal(10), ResourceId::Ordinal(1), 0, "x"}}));
    const std::string good = *win::version_block::Build(SampleDescription());
    std::string longer = good;
    // The root's length is the first word of the block, low byte first. Claiming 8 bytes more than
    // the resource holds must be refused, not read.
    longer[0] = static_cast<char>(good.size() + 8);  // root length past the resource
    longer[1] = static_cast<char>((good.size() + 8) >> 8);
    // The last two cases write their files while this table is being filled, so all paths are
    // ready before the loop runs.
    const Case cases[] = {
        {"missing file", "C:\\v\\none.exe", win::ERROR_FILE_NOT_FOUND},
        {"program without resources", "C:\\v\\plain.exe", win::ERROR_RESOURCE_DATA_NOT_FOUND},
        {"no version resource", "C:\\v\\other.res", win::ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"root longer than the resource", WriteVersionRes(machine, "C:\\v\\long.res", longer), win::ERROR_INVALID_DATA},
        {"not a version block", WriteVersionRes(machine, "C:\\v\\text.res", std::string("\x20\x00\x00\x00\x00\x00", 6) + std::string(26, 'A')),
         win::ERROR_INVALID_DATA},
    };
    for (const Case& c : cases) {
        win::DWORD handle = 0;
        EXPECT_EQ(win::GetFileVersionInfoSizeA(c.path.c_str(), &handle), 0u) << c.what;
        EXPECT_EQ(win::GetLastError(), c.error) << c.what;
    }
}

// A buffer smaller than the size call asked for: never written past, texts refused.
TEST_F(VersionBlockTest, SmallBuffers) {
    const std::string block = *win::version_block::Build(SampleDescription());
    const std::string path = WriteVersionRes(machine, "C:\\v\\app.res", block);
    const win::DWORD size = win::GetFileVersionInfoSizeA(path.c_str(), nullptr);
    // The size covers the block, the four bytes of the FE2X mark and as much again as the block
    // for converted texts. A 1000-byte block would ask for 2004.
    ASSERT_EQ(size, block.size() * 2 + 4);

    std::vector<char> tooSmall(block.size() - 1, '\x55');
    EXPECT_FALSE(win::GetFileVersionInfoA(path.c_str(), 0, static_cast<win::DWORD>(tooSmall.size()), tooSmall.data()));
    EXPECT_EQ(win::GetLastError(), win::ERROR_INSUFFICIENT_BUFFER);

    // Room for the block only (exactly its length, or a little more): the copy succeeds, binary
    // values work, texts have nowhere to go. Bytes past the length given are neither written
    // nor trusted, even when they happen to hold the mark.
    for (std::size_t extra : {0u, 3u, 4u}) {
        SCOPED_TRACE("block + " + std::to_string(extra));
        const std::string past = "FE2X" + std::string(block.size(), '\0');
        std::vector<char> buffer(block.size() + extra, '\x55');
        // The tail continues the mark where the declared size ends. With 3 extra bytes the next
        // one is its final 'X', with 0 the whole mark follows, so reading beyond the size given
        // would find a complete mark. The buffer's real size is the same in all three rounds.
        buffer.insert(buffer.end(), past.begin() + static_cast<std::ptrdiff_t>(extra), past.end());
        ASSERT_TRUE(win::GetFileVersionInfoA(path.c_str(), 0, static_cast<win::DWORD>(block.size() + extra), buffer.data()));
        EXPECT_EQ(std::string(buffer.data(), block.size()), block);
        EXPECT_EQ(std::string(buffer.data() + block.size() + extra, past.size() - extra), past.substr(extra));
        void* p = nullptr;
        win::UINT length = 0;
        EXPECT_TRUE(win::VerQueryValueA(buffer.data(), "\\", &p, &length));
        EXPECT_EQ(length, sizeof(win::VS_FIXEDFILEINFO));
        EXPECT_TRUE(win::VerQueryValueA(buffer.data(), "\\VarFileInfo\\Translation", &p, &length));
        EXPECT_FALSE(win::VerQueryValueA(buffer.data(), "\\StringFileInfo\\080403A8\\ProductName", &p, &length));
        EXPECT_EQ(win::GetLastError(), win::ERROR_INSUFFICIENT_BUFFER);
    }
}

// Damaged blocks: the look-up fails, and nothing is read outside the block.
TEST_F(VersionBlockTest, DamagedBlocks) {
    const std::string good = *win::version_block::Build(SampleDescription());
    // Keys are stored as UTF-16, so the search text gets a zero byte after each ASCII character. A
    // node starts with three words (length, value length, type), hence the 6 bytes subtracted from
    // the key's position.
    auto at = [&](const char* ascii) {  // offset of a node whose key is the ASCII text
        std::string key;
        for (const char* c = ascii; *c; ++c) key += std::string{*c, '\0'};
        std::size_t k = good.find(key);
        EXPECT_NE(k, std::string::npos) << ascii;
        return k - 6;
    };
    // Takes the block by value and returns the changed copy, so good stays intact for the next
    // case. Offset 0 of a node is its length and offset 2 its value length.
    auto setWord = [](std::string s, std::size_t offset, win::WORD v) {
        s[offset] = static_cast<char>(v & 0xFF);
        s[offset + 1] = static_cast<char>(v >> 8);
        return s;
    };
    const std::size_t table = at("080403A8");
    const std::size_t product = at("ProductName");
    const std::size_t translation = at("Translation");
    const std::size_t comments = at("Comments");
    const std::string productKey = "\\StringFileInfo\\080403A8\\ProductName";
    struct Case {
        const char* what;
        std::string block;
        std::string subBlock;
    };
    // Keeps the Comments header but fills everything behind it with 'A' to the block's end, so a
    // search for the end of the key meets no NUL.
    std::string keyWithoutEnd = good.substr(0, comments + 6) + std::string(good.size() - comments - 6, 'A');
    const Case cases[] = {
        {"child longer than its parent", setWord(good, table, 0x7FF0), productKey},
        {"node shorter than its header", setWord(good, product, 2), productKey},
        {"node of length 0", setWord(good, at("CompanyName"), 0), productKey},
        {"binary value past its node", setWord(good, translation + 2, 0x200), "\\VarFileInfo\\Translation"},
        {"key without its NUL", keyWithoutEnd, "\\StringFileInfo\\080403A8\\Comments"},
        {"misaligned child", good.substr(0, product) + std::string(2, '\0') + good.substr(product, good.size() - product - 2),
         productKey},
    };
    for (const Case& c : cases) {
        std::vector<char> buffer(c.block.size() * 2 + 4, '\0');
        std::memcpy(buffer.data(), c.block.data(), c.block.size());
        // The mark is needed here: without it a text query fails for lack of room, as in
        // SmallBuffers, and the damage would not be what is tested.
        std::memcpy(buffer.data() + c.block.size(), "FE2X", 4);
        void* p = nullptr;
        win::UINT length = 0;
        EXPECT_FALSE(win::VerQueryValueA(buffer.data(), c.subBlock.c_str(), &p, &length)) << c.what;
    }

    // A text whose length counts more than its node holds (bytes instead of characters) is
    // taken up to the node's end.
    std::vector<char> buffer(good.size() * 2 + 4, '\0');
    // "Brennic" takes 8 characters with its NUL, so 200 reaches far beyond the node. Unlike the
    // binary value above, a text is cut short and not refused.
    const std::string counted = setWord(good, product + 2, 200);
    std::memcpy(buffer.data(), counted.data(), counted.size());
    std::memcpy(buffer.data() + counted.size(), "FE2X", 4);
    EXPECT_EQ(Text(buffer, productKey), "Brennic");

    // Every byte of the block overwritten in turn: no read outside. The root's own header goes
    // through the file calls (they check it); the rest is looked up in memory.
    const char* keys[] = {"\\", "\\VarFileInfo\\Translation", "\\StringFileInfo\\080403A8\\Comments", productKey.c_str()};
    for (std::size_t offset = 0; offset < good.size(); ++offset) {
        for (char v : {'\0', '\xFF', '\x03'}) {
            std::string damaged = good;
            damaged[offset] = v;
            std::vector<char> block;
            // The first six bytes are the root's header. An empty result means the file calls
            // refused it, which is a valid outcome.
            if (offset < 6) {
                block = ReadBlock(WriteVersionRes(machine, "C:\\v\\damaged.res", damaged));
                if (block.empty()) continue;
            } else {
                block.assign(damaged.size() * 2 + 4, '\0');
                std::memcpy(block.data(), damaged.data(), damaged.size());
                std::memcpy(block.data() + damaged.size(), "FE2X", 4);
            }
            for (const char* key : keys) {
                void* p = nullptr;
                win::UINT length = 0;
                // A failed look-up is fine for a damaged block; only a successful one has a range
                // to check.
                if (!win::VerQueryValueA(block.data(), key, &p, &length)) continue;
                const char* value = static_cast<const char*>(p);
                ASSERT_GE(value, block.data());
                // The limit is the end of the buffer and not of the block, because converted texts
                // are placed in the room behind the mark.
                ASSERT_LE(value + length, block.data() + block.size());
            }
        }
    }
}

}  // namespace

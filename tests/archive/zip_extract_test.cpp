#include "archive/zip_extract.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "archive/archive_error.h"
#include "crafted_zip.h"
#include "platform/files.h"
#include "platform/gbk.h"
#include "support/temp_machine.h"

namespace fs = std::filesystem;

namespace {

using namespace testing_support;
using Tree = std::vector<std::pair<std::string, std::string>>;

class ZipExtract : public ::testing::Test {
protected:
    archive::ExtractSummary Extract(const archive::ExtractOptions& options = Options()) {
        return archive::ExtractArchive("C:\\pkg.zip", "C:\\out", options);
    }
    static archive::ExtractOptions Options() {
        archive::ExtractOptions o;
        o.password = "qx";
        return o;
    }
    std::string Zip() const { return machine_.Host("C:\\pkg.zip"); }
    std::string Out() const { return machine_.Host("C:\\out"); }

    TempMachine machine_;
};

TEST_F(ZipExtract, RefusesEntriesThatWouldLandOutsideTheDestination) {
    WriteCraftedZip(Zip(), {{"../escape.txt", "x", "qx"},
                            {"a/../../escape2.txt", "x", "qx"},
                            {"/abs.txt", "x", "qx"},
                            {"C:/drive.txt", "x", "qx"},
                            {"ads.txt:stream", "x", "qx"},
                            {"link", "/tmp", "qx", true},
                            {"good/ok.txt", "fine", "qx"}});
    archive::ExtractSummary s = Extract();
    EXPECT_EQ(s.refused.size(), 6u);
    EXPECT_EQ(s.written, 1);
    EXPECT_EQ(TreeOf(Out()), (Tree{{"good/ok.txt", "fine"}}));
    // Nothing appeared anywhere else on the machine.
    for (const auto& [path, content] : TreeOf(machine_.root()))
        EXPECT_EQ(path.find("escape"), std::string::npos) << path;
    EXPECT_FALSE(fs::exists("/abs.txt"));
    EXPECT_FALSE(fs::exists(machine_.Host("C:\\drive.txt")));
}

// Linux only: Wine 8 makes no usable folder link (CreateSymbolicLinkA reports success, and the
// link is then not there), so the Windows build cannot plant one; on Windows the containment
// refuses every reparse point on the way.
#ifndef _WIN32
TEST_F(ZipExtract, NeverWritesThroughASymbolicLinkInsideTheDestination) {
    TempDir outside;
    fs::create_directories(Out());
    fs::create_directory_symlink(outside.path(), Out() + "/linked");
    WriteCraftedZip(Zip(), {{"linked/planted.txt", "x", "qx"}, {"LINKED/deeper/planted.txt", "x", "qx"}});
    archive::ExtractSummary s = Extract();
    EXPECT_EQ(s.refused.size(), 2u);
    EXPECT_TRUE(fs::is_empty(outside.path()));
}
#endif

TEST_F(ZipExtract, PassesOverUndecodableEntriesWithoutLeavingAnything) {
    const std::string big(300000, 'k');  // spans several chunks of the decoder
    WriteCraftedZip(Zip(), {{"first.txt", "one", "qx"},
                            {"damaged.bin", big, "qx"},
                            {"other-password.txt", "secret", "not-qx"},
                            {"plain.txt", "no password", ""},
                            {"last.txt", "three", "qx"}});
    DamageEntryData(Zip(), "damaged.bin");
    // An older file of a damaged entry stays as it was.
    WriteHostFile(Out() + "/damaged.bin", "old content");

    archive::ExtractSummary s = Extract();
    ASSERT_EQ(s.failed.size(), 2u);
    EXPECT_EQ(s.failed[0].name, "damaged.bin");
    EXPECT_EQ(s.failed[1].name, "other-password.txt");
    EXPECT_EQ(TreeOf(Out()), (Tree{{"damaged.bin", "old content"},
                                   {"first.txt", "one"},
                                   {"last.txt", "three"},
                                   {"plain.txt", "no password"}}));
}

TEST_F(ZipExtract, MissingOrDamagedArchiveRaises) {
    EXPECT_THROW(Extract(), archive::ArchiveError);
    WriteHostFile(Zip(), std::string(5000, 'P'));
    EXPECT_THROW(Extract(), archive::ArchiveError);
}

TEST_F(ZipExtract, AFileInTheWayOfAFolderRaisesAfterKeepingEarlierEntries) {
    WriteCraftedZip(Zip(), {{"a.txt", "1", "qx"}, {"blocker/inner.txt", "2", "qx"}});
    WriteHostFile(Out() + "/blocker", "a file, not a folder");
    EXPECT_THROW(Extract(), archive::ArchiveError);
    EXPECT_EQ(ReadHostFile(Out() + "/a.txt"), "1");
    EXPECT_EQ(ReadHostFile(Out() + "/blocker"), "a file, not a folder");
}

TEST_F(ZipExtract, DecisionsComeInOrderAfterEarlierEntriesAreOnDisk) {
    WriteCraftedZip(Zip(), {{"conf/", "", ""},
                            {"conf/config.ini", "new", "qx"},
                            {"conf/later.ini", "later", "qx"},
                            {"skip/me.txt", "no", "qx"}});
    std::vector<std::string> seen;
    archive::ExtractOptions o = Options();
    o.onStartEntry = [&](const archive::EntryStart& e, bool& skip) {
        seen.push_back(e.destination);
        if (e.name == "conf/later.ini") {
            EXPECT_TRUE(fs::exists(Out() + "/conf/config.ini"));
        }
        skip = e.name.rfind("skip/", 0) == 0;
    };
    std::vector<int> percents;
    o.onPercent = [&](int p) { percents.push_back(p); };
    archive::ExtractSummary s = Extract(o);
    EXPECT_EQ(seen, (std::vector<std::string>{"C:\\out\\conf", "C:\\out\\conf\\config.ini",
                                              "C:\\out\\conf\\later.ini", "C:\\out\\skip\\me.txt"}));
    EXPECT_EQ(s.skipped, 1);
    EXPECT_FALSE(fs::exists(Out() + "/skip"));  // not even the folder of a skipped entry
    ASSERT_FALSE(percents.empty());
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_EQ(percents.back(), 100);
}

TEST_F(ZipExtract, ReplacesExistingFilesAndMatchesFoldersWithoutRegardToCase) {
    WriteHostFile(Out() + "/Lib/Old.dll", "old");
    WriteCraftedZip(Zip(), {{"LIB/OLD.DLL", "new", "qx"}});
    Extract();
    EXPECT_EQ(TreeOf(Out()), (Tree{{"Lib/Old.dll", "new"}}));
}

TEST_F(ZipExtract, GbkNamesBecomeUtf8HostNames) {
    // Raw GBK bytes without the UTF-8 flag, as Windows tools write them; 乗 ends in 0x5C.
    WriteCraftedZip(Zip(), {{"数据/乗.txt", "gbk", "qx"}});
    archive::ExtractSummary s = Extract();
    EXPECT_TRUE(s.failed.empty() && s.refused.empty());
#ifdef _WIN32
    // Windows names are GBK themselves (code page 936).
    EXPECT_EQ(win::ReadFileBytes("C:\\out\\数据\\乗.txt"), "gbk");
#else
    EXPECT_EQ(TreeOf(Out()), (Tree{{win::text::GbkToUtf8("数据/乗.txt"), "gbk"}}));
#endif
}

// Names without the UTF-8 flag are in the machine's code page (GBK), also when the bytes are
// valid UTF-8 as well; the flag, or an Info-ZIP Unicode Path field whose CRC matches the raw
// name, gives UTF-8. Each name comes out as its UTF-8 host name (this source's literals are GBK
// at run time: "u8" marks what must be UTF-8 bytes).
TEST_F(ZipExtract, EntryNamesFollowTheirFlagAndUnicodePathField) {
    const std::string youHaoUtf8 = reinterpret_cast<const char*>(u8"你好.txt");
    struct Case {
        const char* what;
        StoredEntry entry;
        std::string hostName;  // UTF-8
    } cases[] = {
        {"GBK only", {"数据表.txt", "1", false, ""}, win::text::GbkToUtf8("数据表.txt")},
        {"GBK with 0x5C second byte", {"乗.txt", "2", false, ""}, win::text::GbkToUtf8("乗.txt")},
        {"GBK bytes that are valid UTF-8", {"目录.txt", "3", false, ""}, win::text::GbkToUtf8("目录.txt")},
        {"GBK bytes that spell other UTF-8", {"浣犲ソ.txt", "4", false, ""}, win::text::GbkToUtf8("浣犲ソ.txt")},
        {"UTF-8 with the flag", {youHaoUtf8, "5", true, ""}, youHaoUtf8},
        {"Unicode Path field over a GBK name",
         {"报表.txt", "6", false, UnicodePathField("报表.txt", reinterpret_cast<const char*>(u8"报表.txt"))},
         reinterpret_cast<const char*>(u8"报表.txt")},
        {"Unicode Path field over a name GBK would misread",
         {"\xE5\x86\x8C.txt", "7", false, UnicodePathField("\xE5\x86\x8C.txt", reinterpret_cast<const char*>(u8"册.txt"))},
         reinterpret_cast<const char*>(u8"册.txt")},
        {"Unicode Path field for another name is ignored",
         {"旧名.txt", "8", false, UnicodePathField("其他.txt", reinterpret_cast<const char*>(u8"新名.txt"))},
         win::text::GbkToUtf8("旧名.txt")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(Out());
        WriteStoredZip(Zip(), {c.entry});
        archive::ExtractOptions options;  // stored without a password
        archive::ExtractSummary s = Extract(options);
        EXPECT_TRUE(s.failed.empty() && s.refused.empty());
        EXPECT_EQ(TreeOf(Out()), (Tree{{c.hostName, c.entry.data}}));
    }
}

}  // namespace

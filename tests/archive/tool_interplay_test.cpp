// Archives made by the tools people use extract with our reader, and ours extract with theirs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "archive/zip_extract.h"
#include "archive/zip_folder.h"
#include "crafted_zip.h"
#include "platform/gbk.h"
#include "platform/paths.h"
#include "support/temp_machine.h"

namespace fs = std::filesystem;

namespace {

using namespace testing_support;

// A product-like tree: Chinese names at several depths, an empty file, a text file and an
// incompressible file that each span several chunks.
void MakeTree(const std::string& root) {
    std::string text;
    for (int i = 0; i < 60000; ++i) text += "row " + std::to_string(i) + " 病例 Kanvio\r\n";
    std::string noise(2500000, '\0');
    unsigned x = 12345;
    for (char& c : noise) c = static_cast<char>((x = x * 1103515245 + 12345) >> 23);
    WriteHostFile(root + "/Kanvio.exe", noise);
    WriteHostFile(root + "/" + win::text::GbkToUtf8("进货单导入格式模板.xls"), text);
    WriteHostFile(root + "/conf/config.ini", "[Database]\r\nPort=3306\r\n");
    WriteHostFile(root + "/" + win::text::GbkToUtf8("病例图片/账本图片/收入.txt"), "in");
    WriteHostFile(root + "/lib/empty.dll", "");
}

class ToolInterplay : public ::testing::Test {
protected:
    void SetUp() override {
        source_ = machine_.Host("C:\\src");
        MakeTree(source_);
    }
    std::string Host(const std::string& windowsPath) const { return machine_.Host(windowsPath); }

    TempMachine machine_;
    std::string source_;
};

// A copy of a host tree whose names are GBK bytes, as the names of a Chinese Windows system
// reach a tool that stores them as they are.
void CopyWithGbkNames(const std::string& from, const std::string& to) {
    for (const auto& e : fs::recursive_directory_iterator(from)) {
        if (!e.is_regular_file()) continue;
        fs::path target = to;
        for (const fs::path& part : fs::relative(e.path(), from)) target /= win::text::Utf8ToGbk(part.string());
        fs::create_directories(target.parent_path());
        fs::copy_file(e.path(), target);
    }
}

TEST_F(ToolInterplay, ArchivesOfTheToolsExtract) {
    // zip stores names as the system gives them, without the UTF-8 flag: it runs where they
    // are GBK, as on the machines the packages come from. 7z marks its UTF-8 names.
    const std::string gbkSource = Host("C:\\gbk-src");
    CopyWithGbkNames(source_, gbkSource);
    struct Maker {
        const char* name;
        std::string folder;   // where the tool runs
        std::string command;  // writes the archive given as $Z
    } makers[] = {
        {"zip -P", gbkSource, "zip -q -r -P qx \"$Z\" ."},
        {"7z ZipCrypto", source_, "7z a -bd -bso0 -tzip -mem=ZipCrypto -pqx \"$Z\" ."},
    };
    for (const Maker& m : makers) {
        SCOPED_TRACE(m.name);
        fs::remove_all(Host("C:\\out"));
        std::string zip = Host("C:\\tool.zip");
        fs::remove(zip);
        ASSERT_EQ(RunShell("cd \"" + m.folder + "\" && Z=\"" + zip + "\" && " + m.command), 0);
        archive::ExtractOptions options;
        options.password = "qx";
        archive::ExtractSummary s = archive::ExtractArchive("C:\\tool.zip", "C:\\out", options);
        EXPECT_TRUE(s.failed.empty() && s.refused.empty());
        EXPECT_EQ(TreeOf(Host("C:\\out")), TreeOf(source_));
    }
}

TEST_F(ToolInterplay, OurArchivesExtractWithTheTools) {
    struct Reader {
        const char* name;
        std::string command;  // extracts $Z into the current folder
    } readers[] = {
        {"unzip -P", "unzip -q -P qx \"$Z\""},
        {"7z x -p", "7z x -bd -bso0 -pqx \"$Z\""},
    };
    // Also with zip64 records on every entry, as a file of 4 GiB or more would get them.
    for (std::uint64_t threshold : {std::uint64_t{0xF0000000u}, std::uint64_t{0}}) {
        archive::ZipFolderOptions options;
        options.password = "qx";
        options.zip64Threshold = threshold;
        archive::ZipFolder("C:\\src", "C:\\ours.zip", options);
        // Readers take a name without the UTF-8 flag in their own code page: every non-ASCII
        // name carries the flag.
        const auto flags = CentralFlags(Host("C:\\ours.zip"));
        EXPECT_EQ(flags.size(), 5u);
        for (const auto& [name, bits] : flags) {
            const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return (c & 0x80) == 0; });
            EXPECT_EQ((bits & 0x0800) != 0, !ascii) << name;
        }
        for (const Reader& r : readers) {
            SCOPED_TRACE(std::string(r.name) + (threshold ? "" : ", zip64"));
            std::string out = Host("C:\\out");
            fs::remove_all(out);
            fs::create_directories(out);
            ASSERT_EQ(RunShell("cd \"" + out + "\" && Z=\"" + Host("C:\\ours.zip") + "\" && " + r.command), 0);
            EXPECT_EQ(TreeOf(out), TreeOf(source_));
        }
        fs::remove_all(Host("C:\\out"));
        archive::ExtractOptions extract;
        extract.password = "qx";
        archive::ExtractSummary s = archive::ExtractArchive("C:\\ours.zip", "C:\\out", extract);
        EXPECT_TRUE(s.failed.empty() && s.refused.empty());
        EXPECT_EQ(TreeOf(Host("C:\\out")), TreeOf(source_));
    }
}

TEST_F(ToolInterplay, TheToolsRejectAWrongPasswordForOurArchives) {
    archive::ZipFolderOptions options;
    options.password = "qx";
    archive::ZipFolder("C:\\src", "C:\\ours.zip", options);
    EXPECT_NE(RunShell("unzip -qq -t -P wrong \"" + Host("C:\\ours.zip") + "\" >/dev/null 2>&1"), 0);
    EXPECT_NE(RunShell("unzip -qq -t -P '' \"" + Host("C:\\ours.zip") + "\" >/dev/null 2>&1"), 0);
}

}  // namespace

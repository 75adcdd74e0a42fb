// Reading a program's version strings and the transient inst.ini of its build settings.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "common/build_settings_file.h"
#include "common/version_info.h"
#include "platform/files.h"
#include "platform/resource_section.h"
#include "platform/version_block.h"
#include "support/resource_fixtures.h"
#include "support/temp_machine.h"

namespace {

using win::res::ResourceId;
using win::version_block::Description;

// Serves both as the Comments string of the version block and as INI text for inst.ini. It has no
// ShortCompanyName key, so reading that key must give the default.
const char kSettings[] = "[WWW]\r\nIsServer=0\r\nMySql=Kanvio\r\n[SYSTEM]\r\nCorpType=0\r\n";

// Language and code page stay at the defaults of Description, which the prefix test expects to be
// 0804 and 936. The empty InternalName shows that a string stored empty is read as empty.
Description Sample() {
    Description d;
    d.strings = {
        {"CompanyName", "Velmora"},    {"FileDescription", "离线安装程序"}, {"FileVersion", "6.4.9.42907"},
        {"InternalName", ""},          {"LegalCopyright", "Velmora"},       {"LegalTrademarks", "TM"},
        {"OriginalFilename", "Orig"},  {"ProductName", "Brennic"},          {"ProductVersion", "2"},
        {"Comments", kSettings},
    };
    return d;
}

// Works on its own copy, so the caller's description stays as it was. A key that is not among the
// strings changes nothing.
Description With(Description d, const std::string& key, const std::string& value) {
    for (auto& [k, v] : d.strings)
        if (k == key) v = value;
    return d;
}

// Gives each test its own machine. Program writes through the host path but returns the Windows
// path, which is the form the functions under test take.
class VersionInfoTest : public ::testing::Test {
protected:
    testing_support::TempMachine machine;

    // A real program at C:\app\prog.exe carrying the block (none: no resources at all).
    std::string Program(const Description* d, win::WORD language = 0x0804) {
        const std::string host = machine.Host("C:\\app\\prog.exe");
        // The program is copied again on each call, to the same path. A later call therefore
        // replaces the program an earlier call returned, so a test must finish with one before
        // asking for the next.
        testing_support::CopyRealProgram(host);
        if (d != nullptr) {
            win::res::NewResource r;
            // Type 16 is RT_VERSION and name 1 is VS_VERSION_INFO, the place where Windows looks
            // for a program's version block.
            r.type = ResourceId::Ordinal(16);
            r.name = ResourceId::Ordinal(1);
            // This is the language of the resource entry and is separate from the language inside
            // the block. A caller that changes one has to pass the other as well, as the English
            // program below does.
            r.language = language;
            r.bytes = *win::version_block::Build(*d);
            std::string error;
            // A failure is recorded with its text, but the path is still returned and the calling
            // test goes on.
            EXPECT_TRUE(win::res::AttachResources(host, {r}, &error)) << error;
        }
        return "C:\\app\\prog.exe";
    }
};

TEST_F(VersionInfoTest, ReadsTheTenStrings) {
    const Description d = Sample();
    common::VersionStrings s;
    ASSERT_TRUE(common::ReadVersionInfo(Program(&d), s));
    EXPECT_EQ(s.ProductName, "Brennic");
    EXPECT_EQ(s.ProductVersion, "2");
    EXPECT_EQ(s.FileDescription, "离线安装程序");
    EXPECT_EQ(s.LegalCopyright, "Velmora");
    EXPECT_EQ(s.FileVersion, "6.4.9.42907");
    EXPECT_EQ(s.CompanyName, "Velmora");
    EXPECT_EQ(s.LegalTradeMarks, "TM");  // stored as "LegalTrademarks"
    EXPECT_EQ(s.InternalName, "");
    EXPECT_EQ(s.OriginalFileName, "Orig");  // stored as "OriginalFilename"
    EXPECT_EQ(s.Comments, kSettings);
}

TEST_F(VersionInfoTest, FallbacksAndFailures) {
    const Description full = Sample();
    const Description noComments = With(full, "Comments", "");
    const Description noCopyright = With(full, "LegalCopyright", "");
    struct Case {
        const char* what;
        const Description* block;  // null: a program without resources
        bool missingFile;
        std::string fallback;
        bool result;
        std::string legalCopyright;  // "<kept>": the field keeps its earlier value
        std::string comments;
    };
    // An empty Comments string is read as "beta", whereas an empty LegalCopyright takes the
    // fallback, even an empty one. Neither makes the call fail.
    const Case cases[] = {
        {"missing file", nullptr, true, "", false, "<kept>", "<kept>"},
        {"no version resource", nullptr, false, "", false, "<kept>", "<kept>"},
        {"empty Comments", &noComments, false, "", true, "Velmora", "beta"},
        {"empty LegalCopyright, installer", &noCopyright, false, "", true, "", kSettings},
        {"empty LegalCopyright, launcher", &noCopyright, false, "Copyright (C) Velmora", true, "Copyright (C) Velmora",
         kSettings},
        {"LegalCopyright set, launcher", &full, false, "Copyright (C) Velmora", true, "Velmora", kSettings},
    };
    for (const Case& c : cases) {
        std::string path = c.missingFile ? "C:\\app\\none.exe" : Program(c.block);
        common::VersionStrings s;
        // The marker tells an untouched field from one set to empty. With an empty LegalCopyright
        // and no fallback the result must be "", not "<kept>".
        s.LegalCopyright = s.Comments = s.ProductName = "<kept>";
        EXPECT_EQ(common::ReadVersionInfo(path, s, c.fallback), c.result) << c.what;
        EXPECT_EQ(s.LegalCopyright, c.legalCopyright) << c.what;
        EXPECT_EQ(s.Comments, c.comments) << c.what;
        // On failure ProductName must keep its marker too, so a failed read leaves the caller's
        // earlier values in place.
        EXPECT_EQ(s.ProductName, c.result ? "Brennic" : "<kept>") << c.what;
    }
}

TEST_F(VersionInfoTest, StringFileInfoPrefix) {
    Description d = Sample();
    // The prefix is four hex digits of language followed by four of code page: 0x0804 gives 0804,
    // and code page 936 is 0x03A8.
    EXPECT_EQ(common::GetStringFileInfoPrefix(Program(&d)), "\\StringFileInfo\\080403A8\\");
    d.language = 0x0409;
    // 1252 is 0x04E4, so together with language 0x0409 the prefix ends in 040904E4. The strings
    // must then be found under that prefix and not under the Chinese one.
    d.codePage = 1252;
    common::VersionStrings s;
    const std::string english = Program(&d, 0x0409);
    EXPECT_EQ(common::GetStringFileInfoPrefix(english), "\\StringFileInfo\\040904E4\\");
    ASSERT_TRUE(common::ReadVersionInfo(english, s));
    EXPECT_EQ(s.ProductName, "Brennic");
    // Replaces the file that english names, so it has to come after the checks on the English
    // block. Without a version resource, or without the file, the prefix is empty.
    EXPECT_EQ(common::GetStringFileInfoPrefix(Program(nullptr)), "");
    EXPECT_EQ(common::GetStringFileInfoPrefix("C:\\app\\none.exe"), "");
}

TEST_F(VersionInfoTest, InstIniHoldsTheSettingsWhileTheKeysAreRead) {
    const std::string ini = common::InstIniPathFor("C:\\Program Files\\Kanvio\\Brennic.exe");
    EXPECT_EQ(ini, "C:\\Program Files\\Kanvio\\inst.ini");
    machine.WriteFile("C:\\Program Files\\Kanvio\\inst.ini", "[WWW]\r\nIsServer=7\r\nOld=1\r\n");  // replaced

    struct Case {
        std::string settings;
        std::string isServer;
        std::string mySql;
    };
    // The first case has sections and keys. "beta", which ReadVersionInfo gives for empty
    // Comments, and the empty text have no section, so their reads fall back to the default.
    for (const Case& c : {Case{kSettings, "0", "Kanvio"}, Case{"beta", "", ""}, Case{"", "", ""}}) {
        std::string content;
        // The reader runs while inst.ini is on the disk, so the raw content has to be captured
        // inside it; after the call the file is gone.
        common::ReadBuildSettings(ini, c.settings, [&](const win::TIniFile& file) {
            content = testing_support::ReadHostFile(machine.Host(ini));
            // The lower-case names show that sections and keys are found whatever their letter
            // case. The value 7 of the earlier file must not appear.
            EXPECT_EQ(file.ReadString("www", "isserver", ""), c.isServer);
            EXPECT_EQ(file.ReadString("WWW", "MySql", ""), c.mySql);
            EXPECT_EQ(file.ReadString("WWW", "Old", ""), "");
            EXPECT_EQ(file.ReadString("SYSTEM", "ShortCompanyName", ""), "");
        });
        // The settings are written with one line end added, so empty settings give a file of just
        // "\r\n". If the reader were not called, content would stay empty and even that case would
        // fail.
        EXPECT_EQ(content, c.settings + "\r\n");
        EXPECT_FALSE(win::FileExists(ini));
    }
}

TEST_F(VersionInfoTest, InstIniFailuresReachTheCaller) {
    // The folder does not exist: the file cannot be written.
    EXPECT_THROW(common::ReadBuildSettings("C:\\nowhere\\inst.ini", kSettings, [](const win::TIniFile&) {}),
                 std::runtime_error);

    // A failing reader: the error travels on, and the settings do not stay on the disk.
    machine.WriteFile("C:\\app\\keep", "");
    // The keep file makes C:\app exist, so the write succeeds and the error comes from the reader.
    // A logic_error is no runtime_error, which keeps it apart from a failed write.
    EXPECT_THROW(common::ReadBuildSettings("C:\\app\\inst.ini", kSettings,
                                           [](const win::TIniFile&) { throw std::logic_error("read failed"); }),
                 std::logic_error);
    EXPECT_FALSE(win::FileExists("C:\\app\\inst.ini"));

    // A read-only inst.ini left by someone else cannot be replaced.
    machine.WriteFile("C:\\app\\inst.ini", "old");
    ASSERT_TRUE(win::SetFileAttributesA("C:\\app\\inst.ini", win::FILE_ATTRIBUTE_READONLY));
    EXPECT_THROW(common::ReadBuildSettings("C:\\app\\inst.ini", kSettings, [](const win::TIniFile&) {}),
                 std::runtime_error);
}

}  // namespace

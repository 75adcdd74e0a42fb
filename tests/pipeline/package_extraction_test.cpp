#include "pipeline/package_extraction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "crafted_zip.h"
#include "platform/gbk.h"
#include "support/scripted_ui.h"
#include "support/temp_machine.h"

namespace fs = std::filesystem;

namespace {

using namespace testing_support;
using Tree = std::vector<std::pair<std::string, std::string>>;

// The package layout the installer relies on, plus entries of the kinds the keep rules name.
// Every file holds its own path, so a tree shows where each file came from.
const std::vector<std::string> kProductFiles = {
    "Brennic.exe", "KvoMySQL.exe", "Kanvio.exe", "default.htm", "inst.ini",
    "VelmoraMySQL/bin/mysqld.exe", "VelmoraMySQL/data/Kanvio/t.frm", "VelmoraMySQL/my.ini",
    "VelmoraWeb/index.htm", "WebScript/AccessUpdate.mdb", "WebScript/img/logo.png",
    "conf/BakConfig.ini", "conf/config.ini", "lib/a.dll",
};

// Each path doubles as its content, so an entry in the result stands for a file freshly written
// from the package; any other content in a tree marks an older file that stayed.
Tree Files(std::initializer_list<const char*> paths) {
    Tree t;
    for (const char* p : paths) t.emplace_back(p, p);
    std::sort(t.begin(), t.end());
    return t;
}

class PackageExtractionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Reads pathBox_ at each call, so assigning that member is enough to move the
        // installation.
        context_.PathBoxText = [this] { return pathBox_; };
        std::string product = machine_.Host("C:\\product");
        for (const std::string& f : kProductFiles) WriteHostFile(product + "/" + f, f);
        fs::create_directories(machine_.Host("C:\\Temp"));
        std::string tool = BuildDir() + "/tools/makepackage/make-package";
        // A fatal failure in SetUp keeps the test body from running, so a missing or failing tool
        // is reported here and not as a difference between trees.
        ASSERT_EQ(RunShell("\"" + tool + "\" --quiet \"" + product + "\" \"" + Package() + "\""), 0);
    }

    std::string Package() const { return machine_.Host("C:\\Temp\\inst.dll"); }
    std::string InstallHost() const { return machine_.Host(context_.InstallDir()); }

    // The extraction object is gone on return, so a test that needs LastSummary() has to create
    // its own.
    bool Unzip() {
        installer::PackageExtraction extraction(context_, ui_);
        return extraction.UnzipPackage("C:\\Temp\\inst.dll", context_.InstallDir());
    }

    TempMachine machine_;
    ScriptedUi ui_;
    installer::InstallContext context_;
    std::string pathBox_ = "C:\\Kanvio";
};

TEST_F(PackageExtractionTest, KeepRulesDecideWhatIsWritten) {
    struct Case {
        const char* name;
        std::string folder;
        bool upgrade;
        Tree before;    // files of the installation folder before the extraction
        Tree expected;  // and afterwards
    } cases[] = {
        {"fresh install into an empty folder", "C:\\Kanvio", false, {},
         Files({"KvoMySQL.exe", "Kanvio.exe", "inst.ini", "VelmoraMySQL/bin/mysqld.exe",
                "VelmoraMySQL/data/Kanvio/t.frm", "VelmoraMySQL/my.ini", "WebScript/AccessUpdate.mdb",
                "conf/BakConfig.ini", "conf/config.ini", "lib/a.dll"})},
        {"upgrade keeps the server tree and the configuration", "C:\\Kanvio", true,
         {{"VelmoraMySQL/my.ini", "old server settings"}, {"VelmoraMySQL/bin/mysqld.exe", "old server"},
          {"conf/config.ini", "old connection"}},
         {{"Kanvio.exe", "Kanvio.exe"}, {"KvoMySQL.exe", "KvoMySQL.exe"}, {"VelmoraMySQL/bin/mysqld.exe", "old server"},
          {"VelmoraMySQL/my.ini", "old server settings"}, {"WebScript/AccessUpdate.mdb", "WebScript/AccessUpdate.mdb"},
          {"conf/config.ini", "old connection"}, {"inst.ini", "inst.ini"}, {"lib/a.dll", "lib/a.dll"}}},
        // What the removal program leaves: the data and its settings, no server program.
        {"upgrade writes a missing server program, never the data", "C:\\Kanvio", true,
         {{"VelmoraMySQL/my.ini", "old server settings"}, {"conf/config.ini", "old connection"}},
         {{"Kanvio.exe", "Kanvio.exe"}, {"KvoMySQL.exe", "KvoMySQL.exe"},
          {"VelmoraMySQL/bin/mysqld.exe", "VelmoraMySQL/bin/mysqld.exe"}, {"VelmoraMySQL/my.ini", "old server settings"},
          {"WebScript/AccessUpdate.mdb", "WebScript/AccessUpdate.mdb"}, {"conf/config.ini", "old connection"},
          {"inst.ini", "inst.ini"}, {"lib/a.dll", "lib/a.dll"}}},
        {"fresh install over an installation keeps only the configuration", "C:\\Kanvio", false,
         {{"conf/config.ini", "old connection"}, {"conf/BakConfig.ini", "old backup settings"}},
         {{"Kanvio.exe", "Kanvio.exe"}, {"KvoMySQL.exe", "KvoMySQL.exe"},
          {"VelmoraMySQL/bin/mysqld.exe", "VelmoraMySQL/bin/mysqld.exe"},
          {"VelmoraMySQL/data/Kanvio/t.frm", "VelmoraMySQL/data/Kanvio/t.frm"},
          {"VelmoraMySQL/my.ini", "VelmoraMySQL/my.ini"}, {"WebScript/AccessUpdate.mdb", "WebScript/AccessUpdate.mdb"},
          {"conf/BakConfig.ini", "old backup settings"}, {"conf/config.ini", "old connection"},
          {"inst.ini", "inst.ini"}, {"lib/a.dll", "lib/a.dll"}}},
        // The tests look at the whole destination path, so a folder named after a rule takes
        // every entry: on an upgrade there every file that exists stays, and the data's entries
        // are never written.
        {"upgrade into a folder named like the server tree", "C:\\VelmoraMySQL\\Kanvio", true, {{"Kanvio.exe", "old"}},
         {{"Kanvio.exe", "old"}, {"KvoMySQL.exe", "KvoMySQL.exe"}, {"VelmoraMySQL/bin/mysqld.exe", "VelmoraMySQL/bin/mysqld.exe"},
          {"VelmoraMySQL/my.ini", "VelmoraMySQL/my.ini"}, {"WebScript/AccessUpdate.mdb", "WebScript/AccessUpdate.mdb"},
          {"conf/BakConfig.ini", "conf/BakConfig.ini"}, {"conf/config.ini", "conf/config.ini"}, {"inst.ini", "inst.ini"},
          {"lib/a.dll", "lib/a.dll"}}},
        {"folder whose name holds the web folder's", "d:\\apps\\velmoraweb.old", false, {}, {}},
    };
    machine_.AddFixedDrive('D');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pathBox_ = c.folder;
        context_.FUpgrade = c.upgrade;
        fs::remove_all(InstallHost());
        for (const auto& [path, content] : c.before) WriteHostFile(InstallHost() + "/" + path, content);
        EXPECT_TRUE(Unzip());
        Tree after = TreeOf(InstallHost());
        EXPECT_EQ(after, [&] {
            Tree sorted = c.expected;
            std::sort(sorted.begin(), sorted.end());
            return sorted;
        }());
    }
}

TEST_F(PackageExtractionTest, ProgressMovesUpToFullAfterOnePump) {
    EXPECT_TRUE(Unzip());
    const auto& events = ui_.Transcript();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().kind, ScriptedUi::Kind::ProcessMessages);
    std::vector<double> progress = ui_.ProgressValues();
    ASSERT_FALSE(progress.empty());
    // Equal neighbours pass; a step backwards does not.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), 100);
    EXPECT_EQ(ui_.Count(ScriptedUi::Kind::ErrMsg), 0);
}

// An entry that cannot be extracted is a file missing from the installation: the extraction
// fails (and the install run offers its undo), though every other entry is still written.
TEST_F(PackageExtractionTest, AnEntryThatCannotBeExtractedFailsTheExtraction) {
    struct Case {
        const char* name;
        CraftedEntry bad;
        bool damage;
    } cases[] = {
        {"damaged data", {"lib/damaged.dll", std::string(100000, 'D'), "qx"}, true},
        {"another password", {"lib/other.dll", "made with another password", "not-the-package-password"}, false},
        {"stored without the password, damaged", {"lib/plain.dll", std::string(5000, 'P'), ""}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(InstallHost());
        WriteCraftedZip(Package(), {{"Kanvio.exe", std::string(100000, 'K'), "qx"}, c.bad});
        // Damages the finished archive, so it has to come after the write, which would otherwise
        // replace the damaged file.
        if (c.damage) DamageEntryData(Package(), c.bad.name);
        installer::PackageExtraction extraction(context_, ui_);
        EXPECT_FALSE(extraction.UnzipPackage("C:\\Temp\\inst.dll", context_.InstallDir()));
        ASSERT_EQ(extraction.LastSummary().failed.size(), 1u);
        EXPECT_EQ(extraction.LastSummary().failed[0].name, c.bad.name);
        Tree after = TreeOf(InstallHost());
        ASSERT_EQ(after.size(), 1u) << "nothing of the bad entry is left";
        EXPECT_EQ(after[0].first, "Kanvio.exe");
    }
    // Entries the keep rules pass over are no failure.
    WriteCraftedZip(Package(), {{"Brennic.exe", "the installer", "qx"}, {"Kanvio.exe", "main", "qx"}});
    EXPECT_TRUE(Unzip());
}

TEST_F(PackageExtractionTest, EntriesPointingOutsideAreRefusedAndNothingLandsOutside) {
    // From C:\Kanvio the first name climbs to the root of the drive. In the second, lib/.. cancels
    // out and two more steps lead above that root. The next two are absolute, one in host style
    // and one with a drive letter.
    WriteCraftedZip(Package(), {{"../outside.txt", "x", "qx"},
                                {"lib/../../../outside2.txt", "x", "qx"},
                                {"/outside3.txt", "x", "qx"},
                                {"C:/outside4.txt", "x", "qx"},
                                {"Kanvio.exe", "main", "qx"}});
    EXPECT_FALSE(Unzip()) << "a refused entry fails the extraction";
    EXPECT_EQ(TreeOf(InstallHost()), (Tree{{"Kanvio.exe", "main"}}));
    // Scans the machine's whole host folder. /outside3.txt would land in the host's own root,
    // beyond this scan, and so gets a separate check.
    for (const auto& [path, content] : TreeOf(machine_.root()))
        EXPECT_EQ(path.find("outside"), std::string::npos) << path;
    EXPECT_FALSE(fs::exists("/outside3.txt"));
}

// Covers a file that cannot be opened and one that opens but is no zip; both must end in false,
// not in an exception.
TEST_F(PackageExtractionTest, AMissingOrBrokenPackageGivesFalse) {
    fs::remove(Package());
    EXPECT_FALSE(Unzip());
    WriteHostFile(Package(), "this is not an archive");
    EXPECT_FALSE(Unzip());
}

}  // namespace

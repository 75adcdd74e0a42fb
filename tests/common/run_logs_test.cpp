// The always-on log folder as the installer and the launcher use it, on the machine of the test:
// where it lies, who may read it, the file names, and that only the newest twenty logs stay.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "common/folder_tree.h"
#include "common/run_logs.h"
#include "platform/files.h"
#include "platform/find.h"
#include "platform/security.h"
#include "platform/shell_folders.h"
#include "support/temp_machine.h"

using testing_support::TempMachine;

namespace {

// The names in the folder.
std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    win::WIN32_FIND_DATAA data{};
    win::HANDLE find = win::FindFirstFileA((folder + "\\*").c_str(), &data);
    if (find == win::INVALID_HANDLE_VALUE) return names;
    do {
        const std::string name = data.cFileName;
        if (name != "." && name != "..") names.insert(name);
    } while (win::FindNextFileA(find, &data));
    win::FindClose(find);
    return names;
}

std::string NameOf(const std::string& path) { return path.substr(path.rfind('\\') + 1); }

// On Windows the machine is the system's own: the folder of an earlier case goes first and last.
class RunLogs : public ::testing::Test {
protected:
    void SetUp() override { common::DeleteFolderTree(common::RunLogFolder(), true); }
    void TearDown() override { common::DeleteFolderTree(common::RunLogFolder(), true); }

    TempMachine machine;
};

}  // namespace

TEST(RunLogNames, WhatCountsAsARunLog) {
    const struct {
        const char* name;
        bool runLog;
    } cases[] = {
        {"2027-01-04 21.30.15 install.log", true},
        {"2027-01-04 21.30.15 launcher.log", true},
        {"2027-01-04 21.30.15-2 install.log", true},
        {"2027-01-04 21.30.15-99 install.log", true},
        {"2027-01-04 21.30.15-100 install.log", false},
        {"2027-01-04 21.30.15- install.log", false},
        {"2027-01-04 21.30.15 .log", false},
        {"2027-01-04 21.30.15 install.txt", false},
        {"2027-01-04 213015 install.log", false},
        {"2027-1-04 21.30.15 install.log", false},
        {"2027-01-04 21.30.15 my install.log", false},
        {"setup.log", false},
        {"notes 2027-01-04 21.30.15 install.log", false},
    };
    for (const auto& c : cases) EXPECT_EQ(common::IsRunLogName(c.name), c.runLog) << c.name;
}

// The folder lies in the common application data folder that the system names, which exists.
TEST_F(RunLogs, TheFolderLiesInTheCommonApplicationData) {
    char base[win::MAX_PATH] = {};
    ASSERT_EQ(win::SHGetFolderPathA(nullptr, win::CSIDL_COMMON_APPDATA, nullptr, win::SHGFP_TYPE_CURRENT, base), win::S_OK);
    const std::string programData = base;
    ASSERT_FALSE(programData.empty());
    EXPECT_NE(programData.back(), '\\');
    EXPECT_TRUE(win::DirectoryExists(programData)) << programData;
    EXPECT_EQ(common::RunLogFolder(), programData + "\\Velmora\\Kanvio\\Logs");
    const std::string log = common::CreateRunLog(common::kInstallLogKind);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.substr(0, common::RunLogFolder().size() + 1), common::RunLogFolder() + "\\");
    EXPECT_TRUE(common::IsRunLogName(NameOf(log))) << log;
    EXPECT_TRUE(win::FileExists(log));
}

// Runs that start together, or in one second, each get a file of their own.
TEST_F(RunLogs, EveryRunGetsAFileOfItsOwn) {
    std::set<std::string> made;
    for (int i = 0; i < 5; ++i) made.insert(common::CreateRunLog(i % 2 ? common::kLauncherLogKind : common::kInstallLogKind));
    EXPECT_EQ(made.size(), 5u);
    EXPECT_EQ(made.count(""), 0u);
    EXPECT_EQ(Names(common::RunLogFolder()).size(), 5u);
}

// The folder is private: made so, or taken over when someone made it beforehand.
TEST_F(RunLogs, OnlySystemAndTheAdministratorsGetIn) {
    for (bool madeBefore : {false, true}) {
        SCOPED_TRACE(madeBefore ? "the folder was made before" : "a new folder");
        common::DeleteFolderTree(common::RunLogFolder(), true);
        if (madeBefore) {
            ASSERT_TRUE(win::ForceDirectories(common::RunLogFolder()));
        }
        ASSERT_FALSE(common::CreateRunLog(common::kInstallLogKind).empty());
        // Wine 8 keeps no access list and no owner of its own (see the platform's behaviour table).
        if (testing_support::UnderWine()) continue;
        EXPECT_EQ(win::GetFolderAccessText(common::RunLogFolder().c_str()), win::PrivateFolderAccessText());
        EXPECT_EQ(win::GetOwnerText(common::RunLogFolder().c_str()), win::AdministratorsOwnerText());
    }
}

// With twenty logs there, the next run's log replaces the oldest; what is not a run log stays,
// whatever its age.
TEST_F(RunLogs, TheNewestTwentyStay) {
    const std::string folder = common::RunLogFolder();
    ASSERT_FALSE(common::CreateRunLog(common::kInstallLogKind).empty());  // makes the folder
    common::DeleteFolderTree(folder, false);
    // The same second: "-2" comes after none and before "-10", whatever the kind.
    std::vector<std::string> old = {"2020-05-01 08.00.00 launcher.log", "2020-05-01 08.00.00-2 install.log",
                                    "2020-05-01 08.00.00-10 install.log"};
    for (int day = 10; old.size() < static_cast<std::size_t>(common::kRunLogsKept); ++day)
        old.push_back("2020-05-" + std::to_string(day) + " 08.00.00 install.log");
    const std::vector<std::string> others = {"notes.txt", "2019-01-01 00.00.00 install.txt", "setup.log"};
    for (const std::string& name : old) ASSERT_TRUE(win::WriteFileBytes(folder + "\\" + name, "old run")) << name;
    for (const std::string& name : others) ASSERT_TRUE(win::WriteFileBytes(folder + "\\" + name, "mine")) << name;

    std::set<std::string> expected(old.begin() + 1, old.end());
    expected.insert(others.begin(), others.end());
    const std::string first = common::CreateRunLog(common::kInstallLogKind);
    expected.insert(NameOf(first));
    EXPECT_EQ(Names(folder), expected);

    expected.erase(old[1]);
    const std::string second = common::CreateRunLog(common::kLauncherLogKind);
    expected.insert(NameOf(second));
    EXPECT_EQ(Names(folder), expected);

    expected.erase(old[2]);
    const std::string third = common::CreateRunLog(common::kInstallLogKind);
    expected.insert(NameOf(third));
    EXPECT_EQ(Names(folder), expected);
}

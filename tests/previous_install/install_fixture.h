// What the tests of the previous installation, the smart backup and the rollback share: a
// machine with drive D, the install context of a run into D:\Kanvio\, product services played
// by the test service program, and trees of files to compare.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "dbservice/poll_clock.h"
#include "installer/install_context.h"
#include "support/scripted_ui.h"
#include "support/temp_machine.h"

namespace testing_support {

// The scripted user interface, also counting how often the progress bar was hidden.
class RecordingUi : public ScriptedUi {
public:
    void HideProgressBar() override { ++hidden; }
    int hidden = 0;
};

// Files of a tree: path relative to the tree's root ('/' separators, GBK) and content, sorted.
using Tree = std::vector<std::pair<std::string, std::string>>;

// The regular files below a host folder (an empty tree when it does not exist).
Tree HostTree(const std::string& hostFolder);
// The folders below a host folder, relative, sorted.
std::vector<std::string> HostFolders(const std::string& hostFolder);

class InstallFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the files of a tree below a Windows folder.
    void WriteTree(const std::string& windowsFolder, const Tree& tree) const;
    Tree TreeOf(const std::string& windowsFolder) const { return HostTree(machine.Host(windowsFolder)); }
    // Every file of an archive with the package password, extracted by the installer's reader.
    Tree ArchiveTree(const std::string& windowsArchive);

    // Registers a service whose program is the test service program, copied to programPath,
    // started with the given arguments (tools/testservice).
    void RegisterService(const std::string& name, const std::string& programPath,
                         const std::string& arguments = "") const;
    void StartService(const std::string& name) const;

    TempMachine machine;
    RecordingUi ui;
    installer::InstallContext context;
    std::string pathBox = "D:\\Kanvio";
    std::vector<win::DWORD> pauses;  // the pauses asked of the replaceable sleep

private:
    installer::SleepFunction previousSleep_;
    int extracted_ = 0;
};

}  // namespace testing_support

// The installer run by a user without administrator rights (the stand-in's standard user): it
// ends with exit code 1 and a reason before it touches the machine, whichever way it is started
// without dialogs.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/gbk.h"
#include "platform/registry.h"
#include "platform/user_rights.h"
#include "support/host_files.h"
#include "support/temp_machine.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

// Every failure to open counts as absent, which is enough to show that the installer made no such
// key.
bool KeyExists(const char* path) {
    win::HKEY key = nullptr;
    if (win::RegOpenKeyExA(win::HKEY_LOCAL_MACHINE, path, 0, win::KEY_READ, &key) != win::ERROR_SUCCESS) return false;
    win::RegCloseKey(key);
    return true;
}

// The parameter is the list of switches that starts the installer without dialogs.
class AdministratorCheck : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(AdministratorCheck, StandardUserIsRefusedBeforeAnyChange) {
    TempMachine machine;
    machine.AddFixedDrive('D');
    win::ForceDirectories("C:\\Setup");
    win::ForceDirectories("C:\\Logs");
    // No package is put beside the installer, so the refusal has to come before the package is
    // looked for.
    fs::copy_file(BuildDir() + "/installer/app/Brennic", machine.Host("C:\\Setup\\Brennic.exe"));
    // The next line confirms that the change of user took effect; without it a wrong exit code
    // could not be told from a wrong setup.
    win::machine::SetStandardUser(true);
    EXPECT_EQ(win::IsUserAnAdmin(), win::FALSE);

    // An empty DISPLAY keeps the program from opening a window. Single quotes pass the backslashes
    // of the Windows paths through the shell unchanged.
    std::string command = "env KANVIO_MACHINE_ROOT='" + machine.root() + "' DISPLAY= '" +
                          machine.Host("C:\\Setup\\Brennic.exe") + "'";
    std::vector<std::string> arguments = GetParam();
    arguments.push_back("/LOG=C:\\Logs\\setup.log");
    for (const std::string& a : arguments) command += " '" + a + "'";
    const std::string err = machine.root() + "/err.txt";
    const int status = std::system((command + " 2>'" + err + "'").c_str());
    // Checked first because WEXITSTATUS has no meaning for a program ended by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);

    // The literal is GBK, while the error stream and the log are UTF-8, so it is converted before
    // the search.
    const std::string reason = win::text::GbkToUtf8("管理员权限");
    EXPECT_NE(ReadHostText(err).find(reason), std::string::npos) << ReadHostText(err);
    const std::string log = ReadHostText(machine.Host("C:\\Logs\\setup.log"));
    EXPECT_NE(log.find(reason), std::string::npos) << log;
    EXPECT_NE(log.find("Nothing was changed."), std::string::npos) << log;
    EXPECT_NE(log.find("Exit code: 1"), std::string::npos) << log;
    // These are traces an installation would leave: its folder, the settings file beside the
    // installer and its registry key.
    EXPECT_FALSE(win::DirectoryExists("D:\\Kanvio"));
    EXPECT_FALSE(win::FileExists("C:\\Setup\\inst.ini"));
    EXPECT_FALSE(KeyExists("SOFTWARE\\Velmora软件"));

    win::machine::SetStandardUser(false);
    EXPECT_EQ(win::IsUserAnAdmin(), win::TRUE);
}

// /SILENT is paired with /SUPPRESSMSGBOXES, so that neither way of starting waits for an answer.
INSTANTIATE_TEST_SUITE_P(WithoutDialogs, AdministratorCheck,
                         ::testing::Values(std::vector<std::string>{"/VERYSILENT"},
                                           std::vector<std::string>{"/SILENT", "/SUPPRESSMSGBOXES"}));

}  // namespace

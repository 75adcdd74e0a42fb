// The installer on a PC whose code page for non-Unicode programs is not 936 (the stand-in
// machine's registry records another one, as Windows does): it ends with exit code 1 before it
// touches the machine, and the reason names the setting in Chinese and in English.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/code_page.h"
#include "platform/files.h"
#include "platform/gbk.h"
#include "platform/registry.h"
#include "support/host_files.h"
#include "support/temp_machine.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

void SetCodePage(const char* acp) {
    win::HKEY key = nullptr;
    ASSERT_EQ(win::RegCreateKeyExA(win::HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage", 0,
                                   nullptr, 0, win::KEY_WRITE, nullptr, &key, nullptr),
              win::ERROR_SUCCESS);
    ASSERT_EQ(win::RegSetValueExA(key, "ACP", 0, win::REG_SZ, reinterpret_cast<const win::BYTE*>(acp),
                                  static_cast<win::DWORD>(std::string(acp).size() + 1)),
              win::ERROR_SUCCESS);
    win::RegCloseKey(key);
}

struct Case {
    const char* acp;
    std::vector<std::string> switches;
};

class CodePageCheck : public ::testing::TestWithParam<Case> {};

TEST_P(CodePageCheck, OtherCodePageIsRefusedBeforeAnyChange) {
    TempMachine machine;
    machine.AddFixedDrive('D');
    win::ForceDirectories("C:\\Setup");
    win::ForceDirectories("C:\\Logs");
    fs::copy_file(BuildDir() + "/installer/app/Brennic", machine.Host("C:\\Setup\\Brennic.exe"));
    EXPECT_EQ(win::GetACP(), 936u);  // a machine without the value
    SetCodePage(GetParam().acp);
    EXPECT_EQ(win::GetACP(), static_cast<win::UINT>(std::atoi(GetParam().acp)));

    std::string command = "env KANVIO_MACHINE_ROOT='" + machine.root() + "' DISPLAY= '" +
                          machine.Host("C:\\Setup\\Brennic.exe") + "'";
    std::vector<std::string> arguments = GetParam().switches;
    arguments.push_back("/LOG=C:\\Logs\\setup.log");
    for (const std::string& a : arguments) command += " '" + a + "'";
    const std::string err = machine.root() + "/err.txt";
    const int status = std::system((command + " 2>'" + err + "'").c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);

    const std::string log = ReadHostText(machine.Host("C:\\Logs\\setup.log"));
    for (const std::string& text :
         {win::text::GbkToUtf8("非Unicode程序的语言"), win::text::GbkToUtf8("中文(简体，中国)"),
          std::string("Language for non-Unicode programs"), std::string("Chinese (Simplified, PRC)"),
          "code page " + std::string(GetParam().acp)}) {
        EXPECT_NE(ReadHostText(err).find(text), std::string::npos) << text << "\n" << ReadHostText(err);
        EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;
    }
    EXPECT_NE(log.find("Nothing was changed."), std::string::npos) << log;
    EXPECT_NE(log.find("Exit code: 1"), std::string::npos) << log;
    EXPECT_FALSE(win::DirectoryExists("D:\\Kanvio"));
    EXPECT_FALSE(win::FileExists("C:\\Setup\\inst.ini"));
    win::HKEY key = nullptr;
    EXPECT_NE(win::RegOpenKeyExA(win::HKEY_LOCAL_MACHINE, "SOFTWARE\\Velmora软件", 0, win::KEY_READ, &key),
              win::ERROR_SUCCESS);
}

// An English Windows (1252), and the "UTF-8 for worldwide language support" option (65001).
INSTANTIATE_TEST_SUITE_P(WithoutDialogs, CodePageCheck,
                         ::testing::Values(Case{"1252", {"/VERYSILENT"}},
                                           Case{"65001", {"/SILENT", "/SUPPRESSMSGBOXES"}}));

}  // namespace

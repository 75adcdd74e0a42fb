// The installer on a PC whose code page for non-Unicode programs is not 936 (the stand-in
// machine's registry records another one, as Windows does): it ends with exit code 1 before it
// touches the machine, and the reason names the setting in Chinese and in English.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/code_page.h"
#include "platform/gbk.h"
#include "platform/registry.h"
#include "refused_start.h"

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
    PrepareRefusedStart(machine);
    EXPECT_EQ(win::GetACP(), 936u);  // a machine without the value
    SetCodePage(GetParam().acp);
    EXPECT_EQ(win::GetACP(), static_cast<win::UINT>(std::atoi(GetParam().acp)));

    const RefusedStart start = StartRefusedInstaller(machine, GetParam().switches);
    EXPECT_EQ(start.status, 1);
    for (const std::string& text :
         {win::text::GbkToUtf8("非Unicode程序的语言"), win::text::GbkToUtf8("中文(简体，中国)"),
          std::string("Language for non-Unicode programs"), std::string("Chinese (Simplified, PRC)"),
          "code page " + std::string(GetParam().acp)}) {
        EXPECT_NE(start.err.find(text), std::string::npos) << text << "\n" << start.err;
        EXPECT_NE(start.log.find(text), std::string::npos) << text << "\n" << start.log;
    }
    ExpectNothingChanged(start);
}

// An English Windows (1252), and the "UTF-8 for worldwide language support" option (65001).
INSTANTIATE_TEST_SUITE_P(WithoutDialogs, CodePageCheck,
                         ::testing::Values(Case{"1252", {"/VERYSILENT"}},
                                           Case{"65001", {"/SILENT", "/SUPPRESSMSGBOXES"}}));

}  // namespace

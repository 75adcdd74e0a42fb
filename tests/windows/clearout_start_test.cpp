// The built removal program starts on Windows and answers before it touches anything: /? with
// exit code 0, a bad switch with 1 and its reason in the /LOG file. Both run in the started
// program itself, before it copies itself out of its folder.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include <windows.h>

namespace {

std::string ThisFolder() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, sizeof path);
    std::string folder(path);
    return folder.substr(0, folder.find_last_of('\\') + 1);
}

DWORD RunClearout(const std::string& arguments) {
    std::string commandLine = "\"" + ThisFolder() + "Clearout.exe\" " + arguments;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return 0xFFFFFFFF;
    WaitForSingleObject(process.hProcess, 60000);
    DWORD code = 0xFFFFFFFE;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

TEST(ClearoutStart, AnswersHelpAndRefusesABadSwitch) {
    EXPECT_EQ(RunClearout("/?"), 0u);
    const std::string log = ThisFolder() + "clearout-start.log";
    DeleteFileA(log.c_str());
    EXPECT_EQ(RunClearout("/VERYSILENT /KEEP=all \"/LOG=" + log + "\""), 1u);
    std::ifstream in(log, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("/KEEP=all"), std::string::npos) << text.str();
    DeleteFileA(log.c_str());
}

}  // namespace

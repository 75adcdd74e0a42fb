#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/files.h"
#include "platform/gbk.h"
#include "platform/shell_folders.h"
#include "platform/shell_link.h"
#include "support/host_files.h"
#include "support/temp_machine.h"

using namespace win;
using testing_support::CaptureCommand;
using testing_support::TempMachine;

namespace {

std::string SpecialFolder(int csidl) {
    ITEMIDLIST* list = nullptr;
    EXPECT_EQ(SHGetSpecialFolderLocation(nullptr, csidl, &list), S_OK);
    char path[MAX_PATH + 1] = {};
    EXPECT_TRUE(SHGetPathFromIDListA(list, path));
    // The caller of SHGetSpecialFolderLocation owns the list, so it is freed here once the path
    // has been copied out of it.
    CoTaskMemFree(list);
    return path;
}

HRESULT WriteLink(const std::string& target, const std::string& folder, const std::string& args,
                  const std::string& description, const std::string& link) {
    IShellLinkA* shell = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                  reinterpret_cast<void**>(&shell));
    if (FAILED(hr)) return hr;
    shell->SetPath(target.c_str());
    shell->SetArguments(args.c_str());
    shell->SetWorkingDirectory(folder.c_str());
    shell->SetDescription(description.c_str());
    IPersistFile* file = nullptr;
    // The same object is asked for its file interface, which adds a second reference; that one is
    // released even when Save fails, and the first one after it.
    hr = shell->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
    if (SUCCEEDED(hr)) {
        std::u16string wide = text::GbkToUtf16(link);
        hr = file->Save(wide.c_str(), TRUE);
        file->Release();
    }
    shell->Release();
    return hr;
}

}  // namespace

TEST(ShellFolders, LiveInTheUserProfile) {
    TempMachine m;
    EXPECT_EQ(SpecialFolder(CSIDL_DESKTOPDIRECTORY), "C:\\Users\\Administrator\\Desktop");
    EXPECT_EQ(SpecialFolder(CSIDL_STARTMENU), "C:\\Users\\Administrator\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu");
    EXPECT_TRUE(DirectoryExists(SpecialFolder(CSIDL_STARTMENU)));
    ITEMIDLIST* list = nullptr;
    EXPECT_EQ(SHGetSpecialFolderLocation(nullptr, 0x7F, &list), E_INVALIDARG);
}

// The program data folder is the machine's, outside every profile, as on Windows.
TEST(ShellFolders, ProgramDataIsTheMachines) {
    TempMachine m;
    EXPECT_EQ(SpecialFolder(CSIDL_COMMON_APPDATA), "C:\\ProgramData");
    EXPECT_TRUE(DirectoryExists("C:\\ProgramData"));
}

TEST(ShellLink, NeedsOle) {
    TempMachine m;
    void* object = nullptr;
    // Creation is tried with a known class before OleInitialize and with an unknown class after
    // it, so each error code has just one possible cause.
    EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, &object),
              CO_E_NOTINITIALIZED);
    OleInitialize(nullptr);
    const GUID other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    EXPECT_EQ(CoCreateInstance(other, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, &object), REGDB_E_CLASSNOTREG);
    OleUninitialize();
}

TEST(ShellLink, WindowsToolsReadTargetAndWorkingFolder) {
    if (CaptureCommand("command -v lnkinfo").empty()) GTEST_SKIP() << "lnkinfo (liblnk-utils) is not installed";
    TempMachine m;
    m.AddFixedDrive('D');
    m.WriteFile("D:\\Kanvio\\Kanvio.exe", "MZ");
    OleInitialize(nullptr);
    struct Case {
        std::string target, folder, args, description, link;
    } cases[] = {
        {"D:\\Kanvio\\Kanvio.exe", "D:\\Kanvio\\", "", "", "C:\\Users\\Administrator\\Desktop\\VelmoraKanvio.lnk"},
        {"D:\\诊所\\Clearout.exe", "D:\\诊所\\", "/quiet", "卸载程序", "C:\\Users\\Administrator\\Desktop\\卸载VelmoraKanvio.lnk"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(WriteLink(c.target, c.folder, c.args, c.description, c.link), S_OK);
        // Under a UTF-8 locale the tool prints the Chinese names as UTF-8, the form GbkToUtf8
        // gives the expected texts.
        std::string out = CaptureCommand("LC_ALL=C.UTF-8 lnkinfo '" + m.Host(c.link) + "' 2>&1");
        EXPECT_NE(out.find("Local path\t\t\t: " + text::GbkToUtf8(c.target)), std::string::npos) << out;
        EXPECT_NE(out.find("Working directory\t\t: " + text::GbkToUtf8(c.folder)), std::string::npos) << out;
        if (!c.args.empty()) {
            EXPECT_NE(out.find("Command line arguments\t\t: " + c.args), std::string::npos) << out;
        }
        if (!c.description.empty()) {
            EXPECT_NE(out.find("Description\t\t\t: " + text::GbkToUtf8(c.description)), std::string::npos) << out;
        }
    }
    OleUninitialize();
}

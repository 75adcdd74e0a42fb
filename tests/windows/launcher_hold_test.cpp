// The launcher's unpack folder between the check of what it wrote and the start of the installer,
// on the system's own file sharing (Wine enforces share modes as Windows does): the checked
// files cannot be written, replaced, renamed or deleted, and the folder cannot be renamed, so
// the installer started is the one checked.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "launcher/launch_sequence.h"
#include "platform/files.h"
#include "platform/resources.h"

#include <windows.h>

namespace {

std::string BesideThisProgram(const std::string& name) {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, sizeof path);
    std::string folder(path);
    return folder.substr(0, folder.find_last_of('\\') + 1) + name;
}

struct SilentView : launcher::WaitView {
    void ShowBusyCursor() override {}
    void ShowDefaultCursor() override {}
    void Close() override {}
};

// Thrown by the test to end the sequence before it starts the installer.
struct StopBeforeTheStart : std::runtime_error {
    StopBeforeTheStart() : std::runtime_error("stopped by the test") {}
};

TEST(LauncherHold, TheCheckedFilesAndTheirFolderCannotBeChangedUntilTheStart) {
    const std::string launcherPath = BesideThisProgram("KanvioSetup.exe");
    HMODULE carried = LoadLibraryExA(launcherPath.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(carried, nullptr) << GetLastError();
    SilentView view;
    std::string folder;
    struct Attempt {
        std::string what;
        bool succeeded;
        DWORD error;
    };
    std::vector<Attempt> attempts;
    const auto tried = [&](const std::string& what, bool succeeded) {
        attempts.push_back({what, succeeded, GetLastError()});
    };
    const bool ended = launcher::RunLaunchSequence(launcherPath, carried, view, nullptr, {}, [&] {
        folder = launcher::UnpackDir;
        for (const char* name : {"Brennic.exe", "inst.dll"}) {
            const std::string file = folder + "\\" + name;
            HANDLE writer = CreateFileA(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, 0, nullptr);
            tried(std::string("write ") + name, writer != INVALID_HANDLE_VALUE);
            if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
            tried(std::string("rename ") + name, MoveFileExA(file.c_str(), (file + ".old").c_str(), 0));
            tried(std::string("delete ") + name, DeleteFileA(file.c_str()));
        }
        const std::string other = folder + "\\other.exe";
        win::WriteFileBytes(other, "another program");
        tried("replace Brennic.exe", MoveFileExA(other.c_str(), (folder + "\\Brennic.exe").c_str(), MOVEFILE_REPLACE_EXISTING));
        tried("rename the folder", MoveFileExA(folder.c_str(), (folder + "-moved").c_str(), 0));
        throw StopBeforeTheStart();
    });
    FreeLibrary(carried);
    EXPECT_FALSE(ended);
    ASSERT_FALSE(folder.empty());
    ASSERT_EQ(attempts.size(), 8u);
    for (const Attempt& attempt : attempts) {
        EXPECT_FALSE(attempt.succeeded) << attempt.what;
        // A share mode that refuses the access is a sharing violation; the rename of a folder
        // that holds open files is refused as access denied by some file systems.
        EXPECT_TRUE(attempt.error == ERROR_SHARING_VIOLATION || attempt.error == ERROR_ACCESS_DENIED)
            << attempt.what << ": " << attempt.error;
    }
    // The stopped start-up took its folder with it, once nothing held it any more.
    EXPECT_EQ(GetFileAttributesA(folder.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesA((folder + "-moved").c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace

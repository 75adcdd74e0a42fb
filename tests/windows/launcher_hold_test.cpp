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

namespace {

std::string BesideThisProgram(const std::string& name) {
    char path[win::MAX_PATH] = {};
    win::GetModuleFileNameA(nullptr, path, sizeof path);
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
    win::HMODULE carried = win::LoadLibraryExA(launcherPath.c_str(), nullptr, win::LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(carried, nullptr) << win::GetLastError();
    SilentView view;
    std::string folder;
    struct Attempt {
        std::string what;
        bool succeeded;
        win::DWORD error;
    };
    std::vector<Attempt> attempts;
    const auto tried = [&](const std::string& what, bool succeeded) {
        attempts.push_back({what, succeeded, win::GetLastError()});
    };
    const bool ended = launcher::RunLaunchSequence(launcherPath, carried, view, nullptr, {}, [&] {
        folder = launcher::UnpackDir;
        for (const char* name : {"Brennic.exe", "inst.dll"}) {
            const std::string file = folder + "\\" + name;
            win::HANDLE writer = win::CreateFileA(file.c_str(), win::GENERIC_WRITE, win::FILE_SHARE_READ | win::FILE_SHARE_WRITE | win::FILE_SHARE_DELETE,
                                        nullptr, win::OPEN_EXISTING, 0, nullptr);
            tried(std::string("write ") + name, writer != win::INVALID_HANDLE_VALUE);
            if (writer != win::INVALID_HANDLE_VALUE) win::CloseHandle(writer);
            tried(std::string("rename ") + name, win::MoveFileExA(file.c_str(), (file + ".old").c_str(), 0));
            tried(std::string("delete ") + name, win::DeleteFileA(file.c_str()));
        }
        const std::string other = folder + "\\other.exe";
        win::WriteFileBytes(other, "another program");
        tried("replace Brennic.exe", win::MoveFileExA(other.c_str(), (folder + "\\Brennic.exe").c_str(), win::MOVEFILE_REPLACE_EXISTING));
        tried("rename the folder", win::MoveFileExA(folder.c_str(), (folder + "-moved").c_str(), 0));
        throw StopBeforeTheStart();
    });
    win::FreeLibrary(carried);
    EXPECT_FALSE(ended);
    ASSERT_FALSE(folder.empty());
    ASSERT_EQ(attempts.size(), 8u);
    for (const Attempt& attempt : attempts) {
        EXPECT_FALSE(attempt.succeeded) << attempt.what;
        // A share mode that refuses the access is a sharing violation; the rename of a folder
        // that holds open files is refused as access denied by some file systems.
        EXPECT_TRUE(attempt.error == win::ERROR_SHARING_VIOLATION || attempt.error == win::ERROR_ACCESS_DENIED)
            << attempt.what << ": " << attempt.error;
    }
    // The stopped start-up took its folder with it, once nothing held it any more.
    EXPECT_EQ(win::GetFileAttributesA(folder.c_str()), win::INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(win::GetFileAttributesA((folder + "-moved").c_str()), win::INVALID_FILE_ATTRIBUTES);
}

}  // namespace

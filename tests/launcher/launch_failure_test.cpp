// The start-up sequence in this process, where a carried file can be made to go missing: a
// failure is told by the result (the program's exit code) and leaves no empty unpack folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "launcher/launch_sequence.h"
#include "platform/files.h"
#include "platform/resources.h"
#include "support/temp_machine.h"

namespace {

struct SilentView : launcher::WaitView {
    void ShowBusyCursor() override {}
    void ShowDefaultCursor() override {}
    void Close() override { ++closed; }
    int closed = 0;
};

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(LaunchFailure, AMissingPackageFailsAndLeavesNoEmptyUnpackFolder) {
    testing_support::TempMachine machine;
    ScopedEnv tmp("TMP", "C:\\Temp");
    ScopedEnv temp("TEMP", "C:\\Temp");
    ASSERT_TRUE(win::ForceDirectories("C:\\Temp"));
    machine.WriteFile("C:\\Setup\\KanvioSetup.exe", "a launcher that carries nothing");
    win::HMODULE carried = win::LoadLibraryExA("C:\\Setup\\KanvioSetup.exe", nullptr, win::LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(carried, nullptr);

    SilentView view;
    EXPECT_FALSE(launcher::RunLaunchSequence("C:\\Setup\\KanvioSetup.exe", carried, view));
    EXPECT_EQ(view.closed, 1);
    EXPECT_FALSE(win::DirectoryExists("C:\\Temp\\ComPressFile"));

    // What an earlier run left and could not be deleted keeps the folder.
    machine.WriteFile("C:\\Temp\\ComPressFile\\locked.txt", "read-only");
    ASSERT_TRUE(win::SetFileAttributesA("C:\\Temp\\ComPressFile\\locked.txt", win::FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(launcher::RunLaunchSequence("C:\\Setup\\KanvioSetup.exe", carried, view));
    EXPECT_TRUE(win::FileExists("C:\\Temp\\ComPressFile\\locked.txt"));
    win::FreeLibrary(carried);
}

}  // namespace

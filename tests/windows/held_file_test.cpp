// Files that another program holds for a moment, as a resident virus scanner holds every new
// program file, on the system's own share checks: file_holder.exe (beside this program) opens a
// file without sharing it while the extraction replaces it or the backup reads it. Held for two
// seconds, the call gets through after retries that the setup log names; held for longer than
// the retries last, it fails as it did without them and the old file stays.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "archive/zip_folder.h"
#include "installer/install_context.h"
#include "pipeline/package_extraction.h"
#include "platform/files.h"
#include "platform/handles.h"
#include "platform/process.h"
#include "support/scripted_ui.h"
#include "support/temp_machine.h"
#include "unattended/logged_interface.h"
#include "unattended/setup_log.h"

using namespace installer;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {

const std::string kRoot = "C:\\kanvio-held";
const std::string kInstallDir = kRoot + "\\Kanvio";
const std::string kTarget = kInstallDir + "\\Kanvio.exe";
const std::string kPackage = kRoot + "\\inst.dll";
const std::string kLog = kRoot + "\\setup.log";

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

int CountOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class HeldFile : public ::testing::Test {
protected:
    void SetUp() override {
        machine_.WriteFile(kRoot + "\\product\\Kanvio.exe", "the new program");
        machine_.WriteFile(kRoot + "\\product\\conf\\config.ini", "[Database]\r\n");
        archive::ZipFolderOptions options;
        options.password = "qx";
        archive::ZipFolder(kRoot + "\\product", kPackage, options);
        machine_.WriteFile(kTarget, "the old program");
    }

    void TearDown() override {
        if (holder_ != nullptr) {
            win::WaitForSingleObject(holder_, 30000);
            win::CloseHandle(holder_);
        }
    }

    // Starts file_holder for `path` and returns once it holds the file.
    void Hold(const std::string& path, int milliseconds) {
        const std::string ready = kRoot + "\\held.ready";
        win::DeleteFileA(ready.c_str());
        std::string commandLine = "\"" + BuildDir() + "\\file_holder.exe\" \"" + path + "\" " +
                                  std::to_string(milliseconds) + " \"" + ready + "\"";
        win::STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        win::PROCESS_INFORMATION process{};
        ASSERT_TRUE(win::CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, win::FALSE, 0, nullptr, nullptr,
                                        &startup, &process))
            << win::GetLastError();
        win::CloseHandle(process.hThread);
        holder_ = process.hProcess;
        for (int i = 0; i < 1000 && !win::FileExists(ready); ++i) {
            win::DWORD code = 0;
            ASSERT_TRUE(win::GetExitCodeProcess(holder_, &code) && code == win::STILL_ACTIVE)
                << "file_holder ended: " << code;
            win::Sleep(10);
        }
        ASSERT_TRUE(win::FileExists(ready)) << "file_holder did not take " << path;
    }

    // The extraction of the run (the package into the installation folder), logged as an
    // unattended run logs it.
    bool Unzip() {
        InstallContext context;
        context.PathBoxText = [] { return kInstallDir; };
        SetupLog log;
        win::DWORD error = 0;
        EXPECT_TRUE(log.Open(kLog, &error)) << error;
        LoggedInterface logged(log, ui_);
        return PackageExtraction(context, logged).UnzipPackage(kPackage, kInstallDir);
    }

    TempMachine machine_;
    ScriptedUi ui_;
    win::HANDLE holder_ = nullptr;
};

TEST_F(HeldFile, TheExtractionReplacesAFileHeldForTwoSecondsAndTheLogNamesTheRetries) {
    Hold(kTarget, 2000);
    const win::ULONGLONG start = win::GetTickCount64();
    EXPECT_TRUE(Unzip());
    const win::ULONGLONG took = win::GetTickCount64() - start;
    EXPECT_EQ(ReadAll(kTarget), "the new program");
    const std::string log = ReadAll(kLog);
    const int retries = CountOf(log, "Retry: replace " + kTarget + " failed with error ");
    EXPECT_GE(retries, 2) << log;
    EXPECT_GE(took, 1000u) << log;
    // The other file of the package went in once, without a retry.
    EXPECT_EQ(ReadAll(kInstallDir + "\\conf\\config.ini"), "[Database]\r\n");
    EXPECT_EQ(CountOf(log, "Retry: "), retries) << log;
}

TEST_F(HeldFile, AFileHeldLongerThanTheRetriesLastFailsTheExtractionAndStaysAsItWas) {
    Hold(kTarget, 9000);
    EXPECT_FALSE(Unzip());
    const std::string log = ReadAll(kLog);
    EXPECT_GE(CountOf(log, "Retry: replace " + kTarget), 5) << log;
    // Once the holder has let go: the old file as it was, and the new file's temporary copy gone
    // with the failure.
    win::WaitForSingleObject(holder_, 30000);
    EXPECT_EQ(ReadAll(kTarget), "the old program");
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(kInstallDir))
        if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"Kanvio.exe"});
}

TEST_F(HeldFile, TheBackupReadsAFileHeldForTwoSeconds) {
    Hold(kRoot + "\\product\\Kanvio.exe", 2000);
    std::vector<std::string> retries;
    archive::ZipFolderOptions options;
    options.password = "qx";
    options.onRetry = [&](const std::string& line) { retries.push_back(line); };
    const archive::ZipFolderSummary summary = archive::ZipFolder(kRoot + "\\product", kRoot + "\\backup.db", options);
    EXPECT_EQ(summary.files, 2);
    ASSERT_FALSE(retries.empty());
    // An open that asks for more sharing than the holder grants: a sharing violation.
    EXPECT_NE(retries.front().find("read " + kRoot + "\\product\\Kanvio.exe failed with error 32 (sharing violation)"),
              std::string::npos)
        << retries.front();
}

}  // namespace

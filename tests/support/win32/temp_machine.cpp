// On Windows the tests run on the system's own machine (under Wine: a fresh prefix per run), so
// a "machine" is the C: drive as it is: what a test adds at its root is removed afterwards.
#include "support/temp_machine.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace testing_support {

namespace {

// Read-only files refuse deletion on Windows: their attribute goes first.
void RemoveTree(const fs::path& path) {
    std::error_code ec;
    if (fs::is_directory(path, ec) && !fs::is_symlink(path, ec))
        for (const fs::directory_entry& entry : fs::directory_iterator(path, ec)) RemoveTree(entry.path());
    SetFileAttributesA(path.string().c_str(), FILE_ATTRIBUTE_NORMAL);
    fs::remove(path, ec);
}

std::set<std::string> RootNames() {
    std::set<std::string> names;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator("C:\\", ec)) names.insert(entry.path().string());
    return names;
}

// What the root held when each living machine began, the innermost last.
std::vector<std::set<std::string>> g_rootNamesBefore;

}  // namespace

TempDir::TempDir() {
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    static unsigned serial = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = std::string(temp) + "kanvio-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                           std::to_string(++serial);
        if (CreateDirectoryA(path.c_str(), nullptr)) {
            path_ = path;
            return;
        }
    }
    throw std::runtime_error("no temporary folder could be made");
}

TempDir::~TempDir() { RemoveTree(path_); }

TempMachine::TempMachine() { g_rootNamesBefore.push_back(RootNames()); }

TempMachine::~TempMachine() {
    for (const std::string& name : RootNames()) {
        if (g_rootNamesBefore.back().count(name)) continue;
        RemoveTree(name);
        // What stays is held open by someone: a handle the code under test did not close.
        if (GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES)
            ADD_FAILURE() << name << " could not be removed after the test (a file of it is still open)";
    }
    g_rootNamesBefore.pop_back();
}

std::string TempMachine::Host(const std::string& windowsPath) const { return windowsPath; }

void TempMachine::AddFixedDrive(char, long long) const {
    throw std::logic_error("drives of a machine root exist on the Linux stand-in only");
}

void TempMachine::WriteFile(const std::string& windowsPath, const std::string& bytes) const {
    fs::path host = Host(windowsPath);
    fs::create_directories(host.parent_path());
    std::ofstream out(host, std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool UnderWine() { return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr; }

std::string SourceDir() {
    if (const char* s = std::getenv("KANVIO_SOURCE_DIR"); s && *s) return s;
    return fs::path(BuildDir()).parent_path().string();
}

// The test programs of the Windows build lie in the build folder itself.
std::string BuildDir() {
    if (const char* s = std::getenv("KANVIO_BUILD_DIR"); s && *s) return s;
    char self[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, self, sizeof self);
    return fs::path(std::string(self, n)).parent_path().string();
}

}  // namespace testing_support

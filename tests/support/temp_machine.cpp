#include "support/temp_machine.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/machine.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

namespace testing_support {

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "kanvio-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so the pattern then holds the real folder name.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // Read-only files keep no host write bit; the folders stay writable, so removal works. A
    // database server that a test's machine started goes down when its service program is ended
    // (it gets SIGTERM then) and writes its last files meanwhile: a removal that finds a folder
    // filled again tries again, for as long as such a shutdown takes.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::error_code ec;
        fs::remove_all(path_, ec);
        if (!fs::exists(path_, ec)) return;
        ::usleep(100 * 1000);
    }
}

TempMachine::TempMachine() {
    previous_ = win::machine::Root();
    win::machine::UseRoot(dir_.path());
}

// Runs before dir_ is destroyed, so the root is switched back while its folder still exists.
TempMachine::~TempMachine() { win::machine::UseRoot(previous_); }

std::string TempMachine::Host(const std::string& windowsPath) const {
    return win::paths::ToHost(windowsPath).value_or("");
}

void TempMachine::AddFixedDrive(char letter, long long freeBytes) const {
    win::machine::Drive d;
    d.letter = letter;
    d.type = win::DRIVE_FIXED;
    // Letter 'D' gives the folder "drive_d". A negative freeBytes leaves the drive's own default
    // in place.
    d.hostPath = std::string("drive_") + static_cast<char>(std::tolower(letter));
    if (freeBytes >= 0) d.freeBytes = static_cast<unsigned long long>(freeBytes);
    win::machine::SetDrive(d);
}

void TempMachine::WriteFile(const std::string& windowsPath, const std::string& bytes) const {
    fs::path host = Host(windowsPath);
    fs::create_directories(host.parent_path());
    std::ofstream out(host, std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool UnderWine() { return false; }

std::string SourceDir() {
    if (const char* s = std::getenv("KANVIO_SOURCE_DIR"); s && *s) return s;
    // Run by hand: the build folder lies in the source tree.
    return (fs::path(BuildDir()).parent_path()).string();
}

std::string BuildDir() {
    if (const char* s = std::getenv("KANVIO_BUILD_DIR"); s && *s) return s;
    // Run by hand: the test programs live in <build>/tests/.
    std::error_code ec;
    // /b/tests/x gives /b: one step up drops the program name, the next drops tests.
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : self.parent_path().parent_path().string();
}

}  // namespace testing_support

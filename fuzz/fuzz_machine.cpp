/*
 * Gives a fuzz target a private machine root in a temporary folder and maps Windows paths into it.
 * The root is made once, by whichever call needs it first, and an exit handler removes it. Setup
 * failures abort the process, so they show up as harness errors.
 */
#include "fuzz_machine.h"

#include <stdlib.h>
#include <string.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/machine.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

namespace fuzz {

namespace {

std::string MakeMachine() {
    // mkdtemp replaces the six X characters in place, so from here on pattern holds the real
    // folder name.
    std::string pattern = (fs::temp_directory_path() / "kanvio-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    win::machine::UseRoot(pattern);
    win::machine::Drive d;
    d.letter = 'D';
    d.type = win::DRIVE_FIXED;
    d.hostPath = "drive_d";
    if (!win::machine::SetDrive(d)) std::abort();
    // The handler runs after the static strings are gone: it keeps a copy of its own.
    static const char* const removeAtExit = strdup(pattern.c_str());
    std::atexit([] {
        std::error_code ec;
        fs::remove_all(removeAtExit, ec);
    });
    return pattern;
}

std::string HostPath(const std::string& windowsPath) {
    std::optional<std::string> host = win::paths::ToHost(windowsPath);
    if (!host) std::abort();
    return *host;
}

}  // namespace

const std::string& MachineRoot() {
    // A function-local static: the folder is made on the first call and later calls return the
    // same path.
    static const std::string root = MakeMachine();
    return root;
}

void WriteMachineFile(const std::string& windowsPath, std::string_view bytes) {
    // Comes before the path mapping, which needs the root and drive D: to be set up.
    MachineRoot();
    const fs::path host = HostPath(windowsPath);
    fs::create_directories(host.parent_path());
    std::ofstream out(host, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) std::abort();
}

void RemoveMachineFolder(const std::string& windowsPath) {
    MachineRoot();
    std::error_code ec;
    fs::remove_all(HostPath(windowsPath), ec);
}

}  // namespace fuzz

// The DLL search of a system without SetDefaultDllDirectories (Windows 7 without its update),
// forced through KANVIO_DLL_SEARCH_FALLBACK=1: the program's own folder stays first in the
// search there, so DLLs under system names are planted beside the programs (marker DLLs of this
// build, which log their load and refuse it) and Wine is told to prefer such native DLLs
// (the DllOverrides of WINEDLLOVERRIDES, given per program in Wine's registry: a program that
// a Windows process starts takes them from there, not from its parent's environment). None of
// them may be loaded, and the programs still work.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/temp_machine.h"

#include <windows.h>

namespace {

namespace fs = std::filesystem;
using testing_support::BuildDir;

const char* const kMarkers[] = {"version.dll", "msimg32.dll", "dwmapi.dll"};

// Sets an environment variable for the programs this test starts, and puts the old value back.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        char old[4096] = {};
        const DWORD n = GetEnvironmentVariableA(name, old, sizeof old);
        if (n > 0 && n < sizeof old) old_ = std::string(old, n);
        had_ = n > 0;
        SetEnvironmentVariableA(name, value.c_str());
    }
    ~ScopedVariable() { SetEnvironmentVariableA(name_, had_ ? old_.c_str() : nullptr); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

const char* const kPrograms[] = {"dll-search-probe.exe", "KanvioSetup.exe", "Brennic.exe"};

std::string OverridesKey(const char* program) { return std::string("Software\\Wine\\AppDefaults\\") + program; }

class PlantedDlls : public ::testing::Test {
protected:
    void SetUp() override {
        // Native first for the planted names, for the programs started here only. Not version.dll
        // for the shipped programs: Wine's own user32 imports it when the program starts, found
        // beside the program before main runs; on Windows the imports of a KnownDLL come from
        // System32. The probe has no such import, and shows the delay-loaded version.dll.
        for (const char* program : kPrograms) {
            HKEY key = nullptr;
            ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, (OverridesKey(program) + "\\DllOverrides").c_str(), 0, nullptr,
                                      0, KEY_SET_VALUE, nullptr, &key, nullptr),
                      ERROR_SUCCESS);
            const bool probe = std::string(program) == "dll-search-probe.exe";
            for (const char* name : {"version", "msimg32", "dwmapi"})
                if (probe || std::string(name) != "version")
                    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>("native,builtin"), 15);
            RegCloseKey(key);
        }
        downloads_ = (fs::path(folder_.path()) / "Downloads").string();
        fs::create_directories(downloads_);
        for (const char* name : kMarkers) fs::copy_file(fs::path(BuildDir()) / "dll-markers" / name, fs::path(downloads_) / name);
        log_ = (fs::path(folder_.path()) / "markers.log").string();
    }

    void TearDown() override {
        for (const char* program : kPrograms) RegDeleteTreeA(HKEY_CURRENT_USER, OverridesKey(program).c_str());
    }

    // Copies a program of the build beside the planted DLLs and runs it there (its folder the
    // current one too) until it ends; its exit code.
    DWORD Run(const std::string& program, const std::string& arguments, bool fallback) {
        const fs::path copy = fs::path(downloads_) / program;
        if (!fs::exists(copy)) fs::copy_file(fs::path(BuildDir()) / program, copy);
        ScopedVariable markerLog("KANVIO_DLL_MARKER_LOG", log_);
        ScopedVariable forced("KANVIO_DLL_SEARCH_FALLBACK", fallback ? "1" : "0");
        std::string commandLine = "\"" + copy.string() + "\" " + arguments;
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        if (!CreateProcessA(copy.string().c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            downloads_.c_str(), &startup, &process)) {
            ADD_FAILURE() << "cannot start " << copy.string() << ": " << GetLastError();
            return ~DWORD{0};
        }
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = ~DWORD{0};
        GetExitCodeProcess(process.hProcess, &code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return code;
    }

    // The planted DLLs that were loaded, one path a line.
    std::string LoadedMarkers() const {
        std::ifstream in(log_, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    testing_support::TempDir folder_;
    std::string downloads_, log_;
};

// The fixture shows what it claims to: a program that does not restrict the search takes the
// planted DLLs for the bare-name loads of the libraries. (Its delay-loaded version.dll comes
// from System32 all the same: the delay-load hook acts from the start of every program.)
TEST_F(PlantedDlls, AreLoadedByAProgramThatDoesNotRestrictTheSearch) {
    EXPECT_EQ(Run("dll-search-probe.exe", "", false), 2u);
    const std::string loaded = LoadedMarkers();
    EXPECT_NE(loaded.find("msimg32.dll"), std::string::npos) << loaded;
    EXPECT_NE(loaded.find("dwmapi.dll"), std::string::npos) << loaded;
    EXPECT_EQ(loaded.find("version.dll"), std::string::npos) << loaded;
}

// Restricted, with and without the system's search call: every name comes from System32,
// through the delay import and by a bare name alike.
TEST_F(PlantedDlls, AreNeverLoadedOnceTheSearchIsRestricted) {
    for (const bool fallback : {true, false}) {
        SCOPED_TRACE(fallback ? "SetDllDirectory" : "SetDefaultDllDirectories");
        EXPECT_EQ(Run("dll-search-probe.exe", "restricted", fallback), 0u);
        EXPECT_EQ(LoadedMarkers(), "");
    }
}

// The shipped programs in the fallback, beside the planted DLLs: the demo launcher reads its
// version block (version.dll), unpacks and runs the installer, which gives its help and ends; the
// installer on its own does the same. Neither loads a planted DLL.
TEST_F(PlantedDlls, AreNeverLoadedByTheProgramsWithoutTheSearchUpdate) {
    for (const char* program : {"KanvioSetup.exe", "Brennic.exe"}) {
        SCOPED_TRACE(program);
        EXPECT_EQ(Run(program, "/VERYSILENT /?", true), 0u);
        EXPECT_EQ(LoadedMarkers(), "");
    }
}

}  // namespace

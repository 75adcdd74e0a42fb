// Behaviour of the Windows calls that both backends must share: one table of cases, run over
// the stand-in on Linux (a fresh machine root) and over the system on Windows (under Wine in
// the build: a fresh prefix per run). Where Wine is known to answer otherwise than Windows, the
// case says so and why instead of weakening the expectation (also: Wine enumerates registry
// values sorted by name where Windows keeps their creation order, see RegistryValuesAndErrors).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/find.h"
#include "platform/gbk.h"
#include "platform/handles.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/security.h"
#include "platform/shell_folders.h"
#include "platform/sync.h"
#include "platform/version.h"
#include "platform/version_block.h"

#ifdef _WIN32
#include <cstdlib>
#endif
#include "support/temp_machine.h"

namespace {

// A scratch folder as a Windows path: on a machine of the test's own on Linux, in the temporary
// folder of the (Wine) system on Windows.
class Scratch {
public:
    Scratch() {
#ifdef _WIN32
        char temp[win::MAX_PATH];
        win::GetTempPathA(sizeof temp, temp);
        static int serial = 0;
        path_ = std::string(temp) + "kanvio-behaviour-" + std::to_string(std::rand()) + "-" + std::to_string(++serial);
#else
        path_ = "C:\\scratch";
#endif
        EXPECT_TRUE(win::ForceDirectories(path_));
    }
    std::string operator/(const std::string& name) const { return path_ + "\\" + name; }
    const std::string& path() const { return path_; }

private:
#ifndef _WIN32
    testing_support::TempMachine machine_;
#endif
    std::string path_;
};

// True when the Windows calls are Wine's (its ntdll has a function Windows' has not).
bool UnderWine() {
#ifdef _WIN32
    return ::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
#else
    return false;
#endif
}

void Put(const std::string& path, const std::string& bytes) { ASSERT_TRUE(win::WriteFileBytes(path, bytes)) << path; }

// "病历" (medical record) in GBK: names and values with double-byte characters.
const std::string kChinese = "\xB2\xA1\xC0\xFA";

TEST(Behaviour, FolderAndFileCallsGiveWindowsResults) {
    Scratch s;
    struct Case {
        const char* what;
        bool (*call)(const Scratch&);
        bool result;
        win::DWORD error;  // GetLastError after a failure
    };
    const Case cases[] = {
        {"a new folder", [](const Scratch& s) { return win::CreateDirectoryA((s / "new").c_str(), nullptr) != 0; }, true, 0},
        {"an existing folder", [](const Scratch& s) { return win::CreateDirectoryA(s.path().c_str(), nullptr) != 0; }, false,
         win::ERROR_ALREADY_EXISTS},
        {"a folder in a missing one",
         [](const Scratch& s) { return win::CreateDirectoryA((s / "missing\\child").c_str(), nullptr) != 0; }, false,
         win::ERROR_PATH_NOT_FOUND},
        {"removing a folder that holds a file",
         [](const Scratch& s) {
             win::ForceDirectories(s / "full");
             Put(s / "full\\f.txt", "x");
             return win::RemoveDirectoryA((s / "full").c_str()) != 0;
         },
         false, win::ERROR_DIR_NOT_EMPTY},
        {"deleting a missing file", [](const Scratch& s) { return win::DeleteFileA((s / "none.txt").c_str()) != 0; }, false,
         win::ERROR_FILE_NOT_FOUND},
        {"deleting a read-only file",
         [](const Scratch& s) {
             Put(s / "ro.txt", "x");
             win::SetFileAttributesA((s / "ro.txt").c_str(), win::FILE_ATTRIBUTE_READONLY);
             return win::DeleteFileA((s / "ro.txt").c_str()) != 0;
         },
         false, win::ERROR_ACCESS_DENIED},
        {"copying onto an existing file with failIfExists",
         [](const Scratch& s) {
             Put(s / "a.txt", "a");
             Put(s / "b.txt", "b");
             return win::CopyFileA((s / "a.txt").c_str(), (s / "b.txt").c_str(), win::TRUE) != 0;
         },
         false, win::ERROR_FILE_EXISTS},
        {"moving onto an existing file",
         [](const Scratch& s) {
             Put(s / "m1.txt", "1");
             Put(s / "m2.txt", "2");
             return win::MoveFileA((s / "m1.txt").c_str(), (s / "m2.txt").c_str()) != 0;
         },
         false, win::ERROR_ALREADY_EXISTS},
        {"a file with a Chinese name",
         [](const Scratch& s) {
             Put(s / (kChinese + ".txt"), "x");
             return win::FileExists(s / (kChinese + ".txt"));
         },
         true, 0},
    };
    for (const Case& c : cases) {
        win::SetLastError(0);
        const bool result = c.call(s);
        EXPECT_EQ(result, c.result) << c.what;
        if (!c.result) {
            EXPECT_EQ(win::GetLastError(), c.error) << c.what;
        }
    }
}

TEST(Behaviour, AttributesRoundTrip) {
    Scratch s;
    Put(s / "f.txt", "x");
    const std::string f = s / "f.txt";
    // Wine keeps no archive bit: it reports FILE_ATTRIBUTE_ARCHIVE for every file, whatever was
    // set, where Windows gives back what was set.
    constexpr const char* kWineArchive = "Wine reports the archive bit on every file";
    struct Case {
        win::DWORD set;
        win::DWORD expected;
        win::DWORD underWine;  // what Wine answers instead, 0: the same
        const char* whyWine;
    };
    const Case cases[] = {
        {win::FILE_ATTRIBUTE_READONLY, win::FILE_ATTRIBUTE_READONLY,
         win::FILE_ATTRIBUTE_READONLY | win::FILE_ATTRIBUTE_ARCHIVE, kWineArchive},
        {win::FILE_ATTRIBUTE_HIDDEN | win::FILE_ATTRIBUTE_SYSTEM, win::FILE_ATTRIBUTE_HIDDEN | win::FILE_ATTRIBUTE_SYSTEM,
         win::FILE_ATTRIBUTE_HIDDEN | win::FILE_ATTRIBUTE_SYSTEM | win::FILE_ATTRIBUTE_ARCHIVE, kWineArchive},
        {win::FILE_ATTRIBUTE_ARCHIVE, win::FILE_ATTRIBUTE_ARCHIVE, 0, nullptr},
        {win::FILE_ATTRIBUTE_NORMAL, win::FILE_ATTRIBUTE_NORMAL, win::FILE_ATTRIBUTE_ARCHIVE, kWineArchive},
    };
    const win::DWORD kept = win::FILE_ATTRIBUTE_READONLY | win::FILE_ATTRIBUTE_HIDDEN | win::FILE_ATTRIBUTE_SYSTEM |
                            win::FILE_ATTRIBUTE_ARCHIVE | win::FILE_ATTRIBUTE_NORMAL;
    for (const Case& c : cases) {
        ASSERT_TRUE(win::SetFileAttributesA(f.c_str(), c.set));
        const bool wine = UnderWine() && c.underWine != 0;
        EXPECT_EQ(win::GetFileAttributesA(f.c_str()) & kept, wine ? c.underWine : c.expected)
            << std::hex << c.set << (wine ? c.whyWine : "");
    }
    EXPECT_EQ(win::GetFileAttributesA((s / "missing").c_str()), win::INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(win::GetFileAttributesA(s.path().c_str()) & win::FILE_ATTRIBUTE_DIRECTORY);
}

TEST(Behaviour, FindMatchesPatternsWithoutRegardToCase) {
    Scratch s;
    for (const char* name : {"a.txt", "B.TXT", "c.log", "d.txt.bak"}) Put(s / name, "x");
    ASSERT_TRUE(win::ForceDirectories(s / "sub"));
    struct Case {
        const char* pattern;
        std::set<std::string> names;
    };
    const Case cases[] = {
        {"*.txt", {"a.txt", "B.TXT"}},
        {"?.LOG", {"c.log"}},
        {"*.*", {".", "..", "a.txt", "B.TXT", "c.log", "d.txt.bak", "sub"}},
        {"*.none", {}},
    };
    for (const Case& c : cases) {
        std::set<std::string> found;
        win::WIN32_FIND_DATAA data{};
        win::HANDLE h = win::FindFirstFileA((s / c.pattern).c_str(), &data);
        if (h == win::INVALID_HANDLE_VALUE) {
            EXPECT_EQ(win::GetLastError(), win::ERROR_FILE_NOT_FOUND) << c.pattern;
        } else {
            do found.insert(data.cFileName);
            while (win::FindNextFileA(h, &data));
            EXPECT_EQ(win::GetLastError(), win::ERROR_NO_MORE_FILES) << c.pattern;
            win::FindClose(h);
        }
        EXPECT_EQ(found, c.names) << c.pattern;
    }
}

TEST(Behaviour, ProfileValuesReadAsWritten) {
    Scratch s;
    const std::string ini = s / "inst.ini";
    Put(ini, "[Setup]\r\nPath = C:\\Kanvio \r\nQuoted=\"a b\"\r\n[" + kChinese + "]\r\nName=" + kChinese + "\r\n");
    struct Case {
        const char* section;
        std::string key;
        std::string expected;
    };
    const std::string chineseSection = kChinese;
    const Case cases[] = {
        {"Setup", "Path", "C:\\Kanvio"},     // surrounding blanks dropped
        {"SETUP", "path", "C:\\Kanvio"},     // names ignore case
        {"Setup", "Quoted", "a b"},          // one pair of quotes dropped
        {"Setup", "Missing", "default"},
        {chineseSection.c_str(), "Name", kChinese},
    };
    for (const Case& c : cases) {
        char buffer[256];
        win::DWORD n = win::GetPrivateProfileStringA(c.section, c.key.c_str(), "default", buffer, sizeof buffer, ini.c_str());
        EXPECT_EQ(std::string(buffer, n), c.expected) << c.section << " " << c.key;
    }
    ASSERT_TRUE(win::WritePrivateProfileStringA("Setup", "Port", "3307", ini.c_str()));
    ASSERT_TRUE(win::WritePrivateProfileStringA("New", "Key", "v", ini.c_str()));
    win::TIniFile file(ini);
    EXPECT_EQ(file.ReadInteger("Setup", "Port", 0), 3307);
    EXPECT_EQ(file.ReadString("New", "Key", ""), "v");
    EXPECT_EQ(file.ReadString("Setup", "Path", ""), "C:\\Kanvio");
}

// Lists, reads and writes of INI files at the corners where Windows answers in its own way.
TEST(Behaviour, ProfileListsAndCornerWrites) {
    Scratch s;
    const std::string ini = s / "lists.ini";
    const std::string missing = s / "none.ini";
    Put(ini, "[Db]\r\nport=1\r\nPort=2\r\nuser=u\r\n[other]\r\nk=v\r\n[DB]\r\nport=3\r\n");
    struct ListCase {
        const char* what;
        const char* section;  // nullptr: the section names
        const std::string* file;
        std::string list;     // the buffer's first bytes (it was filled with '#')
        win::DWORD result;
        win::DWORD error;     // GetLastError afterwards, 0: not compared
        const char* whyWine;  // set where Wine answers otherwise: it then copies the default
    };
    const ListCase lists[] = {
        {"a section name twice (in any case) is listed twice", nullptr, &ini, std::string("Db\0other\0DB\0\0", 13), 12, 0,
         nullptr},
        {"a key twice in its section is listed twice", "db", &ini, std::string("port\0Port\0user\0\0", 16), 15, 0,
         nullptr},
        {"sections of a missing file: a single NUL", nullptr, &missing, std::string("\0#", 2), 0,
         win::ERROR_FILE_NOT_FOUND, nullptr},
        {"keys of a missing file: a single NUL", "Db", &missing, std::string("\0#", 2), 0, win::ERROR_FILE_NOT_FOUND,
         "Wine answers a key list of a file it cannot open with the default value"},
    };
    for (const ListCase& c : lists) {
        std::string buffer(64, '#');
        win::SetLastError(0);
        const win::DWORD n =
            win::GetPrivateProfileStringA(c.section, nullptr, "default", buffer.data(), 64, c.file->c_str());
        if (UnderWine() && c.whyWine != nullptr) {
            EXPECT_EQ(std::string(buffer.c_str(), n), "default") << c.what << ": " << c.whyWine;
            continue;
        }
        EXPECT_EQ(n, c.result) << c.what;
        if (c.error != 0) {
            EXPECT_EQ(win::GetLastError(), c.error) << c.what;
        }
        EXPECT_EQ(buffer.substr(0, c.list.size()), c.list) << c.what;
    }
    char value[16];
    win::DWORD n = win::GetPrivateProfileStringA("DB", "PORT", "", value, sizeof value, ini.c_str());
    EXPECT_EQ(std::string(value, n), "1") << "a read returns the first of the duplicates";

    // The request to flush the cache returns 0, as documented; a key without a section is no
    // write. A key starting with ';' is written, and then reads as the comment it is.
    EXPECT_EQ(win::WritePrivateProfileStringA(nullptr, nullptr, nullptr, ini.c_str()), win::FALSE);
    win::SetLastError(0);
    EXPECT_EQ(win::WritePrivateProfileStringA(nullptr, "k", "v", ini.c_str()), win::FALSE);
    EXPECT_EQ(win::GetLastError(), win::ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(win::WritePrivateProfileStringA("other", ";note", "x", ini.c_str()), win::TRUE);
    EXPECT_NE(win::ReadFileBytes(ini).value_or("").find("\r\n;note=x\r\n"), std::string::npos);
    // Wine keeps the key it wrote in its cache under its own name and finds it there until it
    // reads the file again.
    n = win::GetPrivateProfileStringA("other", ";note", "default", value, sizeof value, ini.c_str());
    EXPECT_EQ(std::string(value, n), UnderWine() ? "x" : "default");
    std::string keys(16, '#');
    EXPECT_EQ(win::GetPrivateProfileStringA("other", nullptr, "", keys.data(), 16, ini.c_str()), 2u);
    EXPECT_EQ(keys.substr(0, 3), std::string("k\0\0", 3));
}

// Runs the system's registry tool: reg.exe on Windows; on Linux the machine root's tool of this
// build (winroot reg). Its exit code, or -1 when it could not be started.
int RunRegTool(const std::string& arguments) {
#ifdef _WIN32
    const std::string program;  // found on the system's search path
    std::string command = "reg.exe " + arguments;
#else
    const std::string program = win::paths::FromHost(testing_support::BuildDir() + "/tools/winroot/winroot");
    std::string command = "winroot reg " + arguments;
#endif
    win::STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    win::PROCESS_INFORMATION process{};
    if (!win::CreateProcessA(program.empty() ? nullptr : program.c_str(), command.data(), nullptr, nullptr, win::FALSE, 0,
                             nullptr, nullptr, &startup, &process))
        return -1;
    win::WaitForSingleObject(process.hProcess, win::INFINITE);
    win::DWORD code = 0;
    win::GetExitCodeProcess(process.hProcess, &code);
    win::CloseHandle(process.hThread);
    win::CloseHandle(process.hProcess);
    return static_cast<int>(code);
}

// reg add with numbers: a REG_QWORD without /d is 0 and "-1" is all ones, where a REG_DWORD
// needs its /d and takes no sign.
TEST(Behaviour, RegistryToolAddsNumbers) {
    Scratch s;
    const std::string keyPath = "Software\\KanvioBehaviour\\" + win::paths::NameOf(s.path()) + "-reg";
    struct Case {
        const char* arguments;  // after "reg add HKCU\<key>"
        const char* name;       // the value it sets ("" the default value)
        int code;               // the tool's exit code
        win::DWORD type;
        unsigned long long number;
    };
    const Case cases[] = {
        {"/v q0 /t REG_QWORD /f", "q0", 0, win::REG_QWORD, 0},
        {"/ve /t REG_QWORD /f", "", 0, win::REG_QWORD, 0},
        {"/v q1 /t REG_QWORD /d -1 /f", "q1", 0, win::REG_QWORD, ~0ull},
        {"/v q2 /t REG_QWORD /d 0123 /f", "q2", 0, win::REG_QWORD, 123},
        {"/v q3 /t REG_QWORD /d 0xffffffffffffffff /f", "q3", 0, win::REG_QWORD, ~0ull},
        {"/v q4 /t REG_QWORD /d -0x1 /f", "q4", 1, 0, 0},
        {"/v q5 /t REG_QWORD /d 18446744073709551616 /f", "q5", 1, 0, 0},
        {"/v d0 /t REG_DWORD /f", "d0", 1, 0, 0},
        {"/v d1 /t REG_DWORD /d -1 /f", "d1", 1, 0, 0},
        {"/v d2 /t REG_DWORD /d 0xffffffff /f", "d2", 0, win::REG_DWORD, 0xFFFFFFFFull},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunRegTool("add HKCU\\" + keyPath + " " + c.arguments), c.code) << c.arguments;
        win::ScopedKey key;
        if (win::RegOpenKeyExA(win::HKEY_CURRENT_USER, keyPath.c_str(), 0, win::KEY_READ, key.put()) != win::ERROR_SUCCESS) {
            EXPECT_NE(c.code, 0) << c.arguments;
            continue;
        }
        unsigned long long data = 0;
        win::DWORD type = 0, size = sizeof data;
        const win::LSTATUS status =
            win::RegQueryValueExA(key.get(), c.name, nullptr, &type, reinterpret_cast<win::BYTE*>(&data), &size);
        if (c.code != 0) {
            EXPECT_EQ(status, win::ERROR_FILE_NOT_FOUND) << c.arguments << ": a refused add sets nothing";
            continue;
        }
        ASSERT_EQ(status, win::ERROR_SUCCESS) << c.arguments;
        EXPECT_EQ(type, c.type) << c.arguments;
        EXPECT_EQ(size, c.type == win::REG_QWORD ? 8u : 4u) << c.arguments;
        EXPECT_EQ(data, c.number) << c.arguments;
    }
    win::HKEY parent = nullptr;
    ASSERT_EQ(win::RegOpenKeyExA(win::HKEY_CURRENT_USER, "Software\\KanvioBehaviour", 0, win::KEY_ALL_ACCESS, &parent),
              win::ERROR_SUCCESS);
    EXPECT_EQ(win::RegDeleteTreeA(parent, (win::paths::NameOf(s.path()) + "-reg").c_str()), win::ERROR_SUCCESS);
    win::RegCloseKey(parent);
}

TEST(Behaviour, RegistryValuesAndErrors) {
    Scratch s;
    const std::string keyPath = "Software\\KanvioBehaviour\\" + win::paths::NameOf(s.path());
    win::ScopedKey key;
    win::DWORD disposition = 0;
    ASSERT_EQ(win::RegCreateKeyExA(win::HKEY_CURRENT_USER, keyPath.c_str(), 0, nullptr, win::REG_OPTION_NON_VOLATILE,
                                   win::KEY_ALL_ACCESS, nullptr, key.put(), &disposition),
              win::ERROR_SUCCESS);
    EXPECT_EQ(disposition, win::REG_CREATED_NEW_KEY);
    const std::string text = "C:\\" + kChinese;
    const win::DWORD number = 3306;
    ASSERT_EQ(win::RegSetValueExA(key.get(), "Path", 0, win::REG_SZ, reinterpret_cast<const win::BYTE*>(text.c_str()),
                                  static_cast<win::DWORD>(text.size() + 1)),
              win::ERROR_SUCCESS);
    ASSERT_EQ(win::RegSetValueExA(key.get(), "Port", 0, win::REG_DWORD, reinterpret_cast<const win::BYTE*>(&number), 4),
              win::ERROR_SUCCESS);

    struct Case {
        const char* name;
        win::DWORD bufferSize;
        win::LSTATUS status;
        win::DWORD type;
        win::DWORD size;  // the size reported back
    };
    const Case cases[] = {
        {"Path", 256, win::ERROR_SUCCESS, win::REG_SZ, static_cast<win::DWORD>(text.size() + 1)},
        {"PATH", 256, win::ERROR_SUCCESS, win::REG_SZ, static_cast<win::DWORD>(text.size() + 1)},
        {"Path", 2, win::ERROR_MORE_DATA, win::REG_SZ, static_cast<win::DWORD>(text.size() + 1)},
        {"Port", 4, win::ERROR_SUCCESS, win::REG_DWORD, 4},
    };
    for (const Case& c : cases) {
        win::BYTE data[256] = {};
        win::DWORD type = 0, size = c.bufferSize;
        EXPECT_EQ(win::RegQueryValueExA(key.get(), c.name, nullptr, &type, data, &size), c.status) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
        EXPECT_EQ(size, c.size) << c.name;
        if (c.status == win::ERROR_SUCCESS && c.type == win::REG_SZ) {
            EXPECT_EQ(reinterpret_cast<char*>(data), text);
        }
    }
    win::DWORD size = 0;
    EXPECT_EQ(win::RegQueryValueExA(key.get(), "Missing", nullptr, nullptr, nullptr, &size), win::ERROR_FILE_NOT_FOUND);

    // Both value names come back; the order is not compared: the stand-in and Windows give the
    // creation order, Wine sorts values by name.
    std::set<std::string> names;
    for (win::DWORD i = 0;; ++i) {
        char name[64];
        win::DWORD length = sizeof name;
        if (win::RegEnumValueA(key.get(), i, name, &length, nullptr, nullptr, nullptr, nullptr) != win::ERROR_SUCCESS) break;
        names.insert(std::string(name, length));
    }
    EXPECT_EQ(names, (std::set<std::string>{"Path", "Port"}));

    key.reset();
    win::HKEY parent = nullptr;
    ASSERT_EQ(win::RegOpenKeyExA(win::HKEY_CURRENT_USER, "Software\\KanvioBehaviour", 0, win::KEY_ALL_ACCESS, &parent),
              win::ERROR_SUCCESS);
    EXPECT_EQ(win::RegDeleteTreeA(parent, win::paths::NameOf(s.path()).c_str()), win::ERROR_SUCCESS);
    win::RegCloseKey(parent);
    win::HKEY gone = nullptr;
    EXPECT_EQ(win::RegOpenKeyExA(win::HKEY_CURRENT_USER, keyPath.c_str(), 0, win::KEY_READ, &gone), win::ERROR_FILE_NOT_FOUND);
}

TEST(Behaviour, ChineseTextConvertsBothWays) {
    const std::string utf8 = "\xE7\x97\x85\xE5\x8E\x86";  // 病历
    EXPECT_EQ(win::text::Utf8ToGbk(utf8), kChinese);
    EXPECT_EQ(win::text::GbkToUtf8(kChinese), utf8);
    EXPECT_EQ(win::text::GbkToUtf16(kChinese), std::u16string(u"\u75C5\u5386"));
    EXPECT_TRUE(win::text::Utf8FitsGbk(utf8));
    EXPECT_FALSE(win::text::Utf8FitsGbk("\xF0\x9F\x98\x80"));  // an emoji has no GBK form
}

TEST(Behaviour, VersionBlockFixedPartReadsBack) {
    win::version_block::Description d;
    d.fileVersion[0] = 6;
    d.fileVersion[1] = 4;
    d.fileVersion[2] = 9;
    d.fileVersion[3] = 42907;
    d.strings = {{"CompanyName", "Velmora"}};
    auto block = win::version_block::Build(d);
    ASSERT_TRUE(block);
    void* value = nullptr;
    win::UINT length = 0;
    ASSERT_TRUE(win::VerQueryValueA(block->data(), "\\", &value, &length));
    ASSERT_EQ(length, sizeof(win::VS_FIXEDFILEINFO));
    const auto* fixed = static_cast<const win::VS_FIXEDFILEINFO*>(value);
    EXPECT_EQ(fixed->dwSignature, win::VS_FFI_SIGNATURE);
    EXPECT_EQ(fixed->dwFileVersionMS, (6u << 16) | 4u);
    EXPECT_EQ(fixed->dwFileVersionLS, (9u << 16) | 42907u);
}

// Queries of nodes without a value of their own, and failed queries: the length says 0, and a
// failure leaves the caller's pointer alone.
TEST(Behaviour, VersionQueriesOfBlocksAndMissingValues) {
    win::version_block::Description d;
    d.strings = {{"CompanyName", "Velmora"}};
    auto block = win::version_block::Build(d);
    ASSERT_TRUE(block);
    // Laid out as GetFileVersionInfoA leaves it: the block, its mark, room for ANSI copies.
    std::vector<char> buffer(block->size() * 2 + 4, '\0');
    std::copy(block->begin(), block->end(), buffer.begin());
    std::copy_n("FE2X", 4, buffer.begin() + static_cast<std::ptrdiff_t>(block->size()));
    struct Case {
        const char* subBlock;
        bool found;
        win::UINT length;
    };
    const Case cases[] = {
        {"\\StringFileInfo", true, 0},
        {"\\StringFileInfo\\080403a8", true, 0},
        {"\\VarFileInfo", true, 0},
        {"\\StringFileInfo\\080403A8\\CompanyName", true, 8},
        {"\\Nope", false, 0},
        {"\\StringFileInfo\\040904E4\\CompanyName", false, 0},  // a language the block has not
        {"\\VarFileInfo\\Nope", false, 0},
    };
    char untouched = 0;
    for (const Case& c : cases) {
        void* value = &untouched;
        win::UINT length = 0xDEADBEEF;
        EXPECT_EQ(win::VerQueryValueA(buffer.data(), c.subBlock, &value, &length) != 0, c.found) << c.subBlock;
        EXPECT_EQ(length, c.length) << c.subBlock;
        if (!c.found) {
            EXPECT_EQ(value, &untouched) << c.subBlock;
        }
    }
}

// A named mutex: the first creator makes it, every later CreateMutexA of the name opens it with
// ERROR_ALREADY_EXISTS, and once its handles are closed the next creator makes it anew.
TEST(Behaviour, NamedMutexTellsALaterCreatorThatItExists) {
    Scratch scratch;  // on Linux: the machine the objects live in
    const std::string name = "Global\\KanvioBehaviour-" + std::to_string(std::rand());
    win::HANDLE first = win::CreateMutexA(nullptr, win::FALSE, name.c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_NE(win::GetLastError(), win::ERROR_ALREADY_EXISTS);
    win::HANDLE second = win::CreateMutexA(nullptr, win::FALSE, name.c_str());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(win::GetLastError(), win::ERROR_ALREADY_EXISTS);
    win::HANDLE other = win::CreateMutexA(nullptr, win::FALSE, (name + "-other").c_str());
    EXPECT_NE(win::GetLastError(), win::ERROR_ALREADY_EXISTS);
    win::HANDLE unnamed = win::CreateMutexA(nullptr, win::FALSE, nullptr);
    ASSERT_NE(unnamed, nullptr);
    EXPECT_NE(win::GetLastError(), win::ERROR_ALREADY_EXISTS);
    for (win::HANDLE h : {first, second, other, unnamed}) EXPECT_TRUE(win::CloseHandle(h));

    win::HANDLE again = win::CreateMutexA(nullptr, win::FALSE, name.c_str());
    ASSERT_NE(again, nullptr);
    EXPECT_NE(win::GetLastError(), win::ERROR_ALREADY_EXISTS);
    win::CloseHandle(again);
}

// OpenMutexA finds a named mutex only while one exists, and makes none: before the creator, and
// after its last handle, the answer is ERROR_FILE_NOT_FOUND.
TEST(Behaviour, OpenMutexFindsOnlyAnExistingMutex) {
    Scratch scratch;
    const std::string name = "Global\\KanvioBehaviourOpen-" + std::to_string(std::rand());
    constexpr win::DWORD kSynchronize = 0x00100000;
    EXPECT_EQ(win::OpenMutexA(kSynchronize, win::FALSE, name.c_str()), nullptr);
    EXPECT_EQ(win::GetLastError(), win::ERROR_FILE_NOT_FOUND);
    // The failed open made nothing: the next creator is the first.
    win::HANDLE creator = win::CreateMutexA(nullptr, win::FALSE, name.c_str());
    ASSERT_NE(creator, nullptr);
    EXPECT_NE(win::GetLastError(), win::ERROR_ALREADY_EXISTS);
    win::HANDLE opened = win::OpenMutexA(kSynchronize, win::FALSE, name.c_str());
    EXPECT_NE(opened, nullptr);
    if (opened != nullptr) {
        EXPECT_TRUE(win::CloseHandle(opened));
    }
    EXPECT_TRUE(win::CloseHandle(creator));
    EXPECT_EQ(win::OpenMutexA(kSynchronize, win::FALSE, name.c_str()), nullptr);
    EXPECT_EQ(win::GetLastError(), win::ERROR_FILE_NOT_FOUND);
}

// An access list's SDDL text split into its flags ("P": protected from inheritance) and its
// entries, each as "type;flags;rights;;;account" with the rights as a number: systems spell
// the same rights as a name (FA) or in hexadecimal.
struct AccessList {
    std::string flags;
    std::set<std::string> entries;
};

AccessList ParseAccessText(const std::string& sddl) {
    AccessList list;
    if (sddl.rfind("D:", 0) != 0) return list;
    const std::size_t open = sddl.find('(');
    list.flags = sddl.substr(2, open == std::string::npos ? std::string::npos : open - 2);
    for (std::size_t at = open; at != std::string::npos && at < sddl.size(); at = sddl.find('(', at + 1)) {
        const std::string ace = sddl.substr(at + 1, sddl.find(')', at) - at - 1);
        std::vector<std::string> fields;
        for (std::size_t from = 0;; ) {
            const std::size_t semi = ace.find(';', from);
            fields.push_back(ace.substr(from, semi == std::string::npos ? std::string::npos : semi - from));
            if (semi == std::string::npos) break;
            from = semi + 1;
        }
        if (fields.size() != 6) continue;
        unsigned long rights = 0;
        if (fields[2].rfind("0x", 0) == 0) {
            rights = std::stoul(fields[2], nullptr, 16);
        } else {
            for (std::size_t i = 0; i + 1 < fields[2].size(); i += 2) {
                const std::string name = fields[2].substr(i, 2);
                rights |= name == "FA" ? 0x1F01FFul : name == "FR" ? 0x120089ul : name == "FX" ? 0x1200A0ul
                          : name == "FW" ? 0x120116ul : 0ul;
            }
        }
        list.entries.insert(fields[0] + ";" + fields[1] + ";" + std::to_string(rights) + ";;;" + fields[5]);
    }
    return list;
}

// The security calls give the access lists they promise, read back from the folder itself;
// a private folder is never one that exists already.
TEST(Behaviour, SecurityCallsGiveTheirAccessLists) {
    Scratch scratch;
    const std::string server = scratch / "VelmoraMySQL";
    ASSERT_TRUE(win::ForceDirectories(server));
    ASSERT_TRUE(win::ProtectServerFolderA(server.c_str()));
    // Wine 8 keeps a folder's access list only as the Unix mode of its host folder and makes the
    // list it reads back from that mode (the running account, SYSTEM, Everyone; never protected):
    // the server folder's groups and the protection flag cannot show there.
    if (!UnderWine()) {
        const AccessList protectedList = ParseAccessText(win::GetFolderAccessText(server.c_str()));
        EXPECT_NE(protectedList.flags.find('P'), std::string::npos) << win::GetFolderAccessText(server.c_str());
        EXPECT_EQ(protectedList.entries, ParseAccessText(win::ServerFolderAccessText()).entries);
        EXPECT_EQ(protectedList.entries, (std::set<std::string>{"A;OICI;2032127;;;SY", "A;OICI;2032127;;;BA",
                                                                "A;OICI;1179817;;;BU"}));
    }
    EXPECT_FALSE(win::ProtectServerFolderA((scratch / "missing").c_str()));
    // Wine 8 reads every owner back as the running account (the owner of the host file), whatever
    // was set: there the owner calls can only show that they succeed.
    if (!UnderWine()) {
        EXPECT_EQ(win::GetOwnerText(server.c_str()), win::AdministratorsOwnerText());
    }

    // An entry of the server folder: the Administrators' too, with only what it inherits.
    const std::string program = server + "\\mysqld.exe";
    Put(program, "the server");
    ASSERT_TRUE(win::ResetToInheritedSecurityA(program.c_str()));
    if (!UnderWine()) {
        EXPECT_EQ(win::GetOwnerText(program.c_str()), win::AdministratorsOwnerText());
        const AccessList inherited = ParseAccessText(win::GetFolderAccessText(program.c_str()));
        EXPECT_EQ(inherited.flags.find('P'), std::string::npos) << win::GetFolderAccessText(program.c_str());
    }
    EXPECT_FALSE(win::ResetToInheritedSecurityA((scratch / "missing").c_str()));

    // A private folder: nobody but SYSTEM and the Administrators, who own it.
    const std::string privateFolder = scratch / "ComPressFile-0123456789ABCDEF";
    ASSERT_TRUE(win::CreatePrivateDirectoryA(privateFolder.c_str()));
    const AccessList privateList = ParseAccessText(win::GetFolderAccessText(privateFolder.c_str()));
    if (!UnderWine()) {
        EXPECT_EQ(win::GetOwnerText(privateFolder.c_str()), win::AdministratorsOwnerText());
        EXPECT_NE(privateList.flags.find('P'), std::string::npos);
        EXPECT_EQ(privateList.entries, (std::set<std::string>{"A;OICI;2032127;;;SY", "A;OICI;2032127;;;BA"}))
            << win::GetFolderAccessText(privateFolder.c_str());
    }
    // The launcher writes and reads there.
    Put(privateFolder + "\\written.bin", "bytes");
    EXPECT_EQ(win::ReadFileBytes(privateFolder + "\\written.bin"), std::optional<std::string>("bytes"));
    EXPECT_FALSE(win::CreatePrivateDirectoryA(privateFolder.c_str()));
    EXPECT_EQ(win::GetLastError(), win::ERROR_ALREADY_EXISTS);
    Put(scratch / "taken", "a file of the name");
    EXPECT_FALSE(win::CreatePrivateDirectoryA((scratch / "taken").c_str()));
    EXPECT_EQ(win::GetLastError(), win::ERROR_ALREADY_EXISTS);

    // A folder that someone made beforehand, taken over as a private one; a file or a missing
    // entry is no folder to take.
    const std::string madeBefore = scratch / "Logs";
    ASSERT_TRUE(win::ForceDirectories(madeBefore));
    ASSERT_TRUE(win::ProtectPrivateFolderA(madeBefore.c_str()));
    if (!UnderWine()) {
        EXPECT_EQ(win::GetOwnerText(madeBefore.c_str()), win::AdministratorsOwnerText());
        const AccessList takenList = ParseAccessText(win::GetFolderAccessText(madeBefore.c_str()));
        EXPECT_NE(takenList.flags.find('P'), std::string::npos);
        EXPECT_EQ(takenList.entries, ParseAccessText(win::PrivateFolderAccessText()).entries);
    }
    EXPECT_FALSE(win::ProtectPrivateFolderA((scratch / "missing").c_str()));
    EXPECT_FALSE(win::ProtectPrivateFolderA((scratch / "taken").c_str()));
    EXPECT_EQ(win::GetLastError(), win::ERROR_FILE_NOT_FOUND);

    const std::string systemProgram = win::SystemProgram("cmd.exe");
    EXPECT_TRUE(win::paths::NamesEqual(systemProgram.substr(systemProgram.size() - 17), "\\system32\\cmd.exe"))
        << systemProgram;
}

// The path of a special folder, or "<none>" when the system names none.
std::string SpecialFolder(int csidl) {
    win::ITEMIDLIST* list = nullptr;
    if (win::FAILED(win::SHGetSpecialFolderLocation(nullptr, csidl, &list))) return "<none>";
    char path[win::MAX_PATH + 1] = {};
    const bool found = win::SHGetPathFromIDListA(list, path);
    win::CoTaskMemFree(list);
    return found ? path : "<none>";
}

// The folders that every user of the PC sees, where Windows Vista and later keep them, apart
// from the running account's own. Wine names the public profile's folder C:\users\Public (its
// own letter case), which Windows' names match without regard to case as every path does.
TEST(Behaviour, CommonShellFoldersAreEveryUsers) {
    Scratch s;
    const struct {
        int common, account;
        const char* path;
    } cases[] = {
        {win::CSIDL_COMMON_DESKTOPDIRECTORY, win::CSIDL_DESKTOPDIRECTORY, "C:\\Users\\Public\\Desktop"},
        {win::CSIDL_COMMON_STARTMENU, win::CSIDL_STARTMENU, "C:\\ProgramData\\Microsoft\\Windows\\Start Menu"},
    };
    for (const auto& c : cases) {
        const std::string common = SpecialFolder(c.common), account = SpecialFolder(c.account);
        EXPECT_TRUE(win::paths::NamesEqual(common, c.path)) << common;
        EXPECT_TRUE(win::DirectoryExists(common)) << common;
        EXPECT_FALSE(win::paths::NamesEqual(common, account)) << account;
    }
}

}  // namespace

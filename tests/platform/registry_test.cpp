/*
 * Runs the registry calls against the text files that store the hives, and checks both the
 * returned codes and the bytes on disk. The helpers wrap the calls for setting, querying and
 * listing, and read or replace a hive file behind the registry's back. Round-trip tests write
 * through the calls, copy the file text to a second TempMachine and read it there, so writer and
 * loader are both involved. Other tests fork, to see that handles and writes hold up between
 * processes. A key opened by Create or by RegOpenKeyExA belongs to the test, which closes it.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "support/temp_machine.h"

using namespace win;
namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Changes the file from outside, as an editor would. The folder is made first, because a new
// machine root may not have it yet, and the stream closes on return, so the bytes are in the file
// before the next registry call.
void WriteBytes(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Text with its NUL, as REG_SZ data holds it.
std::string Sz(const char* text) { return std::string(text, std::strlen(text) + 1); }

// The path is asked for on each use and not stored, because it depends on the machine in force:
// once a test builds a second TempMachine, it points into that one.
std::string HklmFile() { return machine::StatePath("registry/HKLM.reg"); }

// Works from a predefined root or from any open key. It uses EXPECT because the ASSERT macros need
// a function that returns void, so after a failure the caller gets the null handle. The caller
// closes the key.
HKEY Create(HKEY root, const char* path, DWORD* disposition = nullptr) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExA(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                              disposition),
              ERROR_SUCCESS)
        << path;
    return key;
}

// The size is that of the string as given. A closing NUL is stored only if data contains one,
// which lets a test write exact bytes of any type.
LSTATUS SetBytes(HKEY key, const char* name, DWORD type, const std::string& data) {
    return RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                          static_cast<DWORD>(data.size()));
}

// Adds one to the size so that the NUL behind c_str() is stored with the text, as REG_SZ data
// holds it.
LSTATUS SetText(HKEY key, const char* name, const std::string& text) {
    return SetBytes(key, name, REG_SZ, std::string(text.c_str(), text.size() + 1));
}

LSTATUS SetDword(HKEY key, const char* name, DWORD value) {
    return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

// The value's type and bytes; the type is REG_NONE and the bytes empty when the query fails.
std::pair<DWORD, std::string> Query(HKEY key, const char* name, LSTATUS* status = nullptr) {
    DWORD type = REG_NONE, size = 0;
    // Asks for the size first, with no buffer, and then fetches the data into a string of that
    // size. For an empty value the string still supplies a valid pointer, so the second call is an
    // ordinary query.
    LSTATUS rc = RegQueryValueExA(key, name, nullptr, &type, nullptr, &size);
    std::string data(size, '\0');
    if (rc == ERROR_SUCCESS)
        rc = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
    if (status) *status = rc;
    if (rc != ERROR_SUCCESS) return {REG_NONE, std::string()};
    // The second call reports the size again, and that one counts for the result.
    data.resize(size);
    return {type, data};
}

std::vector<std::string> SubkeyNames(HKEY key) {
    std::vector<std::string> names;
    for (DWORD i = 0;; ++i) {
        char name[256];
        // The size goes in as the room in the buffer and comes back as the length of the name
        // without its NUL, so it has to be set again in each round. 256 bytes hold a key name of
        // 255, the longest that is accepted, with its NUL.
        DWORD size = sizeof name;
        LSTATUS rc = RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
        if (rc != ERROR_SUCCESS) {
            // Any code other than "no more items" would end the loop early and shorten the list,
            // so it is reported as a failure here.
            EXPECT_EQ(rc, ERROR_NO_MORE_ITEMS);
            break;
        }
        names.emplace_back(name, size);
    }
    return names;
}

std::vector<std::string> ValueNames(HKEY key) {
    std::vector<std::string> names;
    for (DWORD i = 0;; ++i) {
        char name[512];
        // In and out parameter as in SubkeyNames. The default value appears in the list as an
        // empty name.
        DWORD size = sizeof name;
        LSTATUS rc = RegEnumValueA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
        if (rc != ERROR_SUCCESS) {
            EXPECT_EQ(rc, ERROR_NO_MORE_ITEMS);
            break;
        }
        names.emplace_back(name, size);
    }
    return names;
}

// Gives each test its own machine_, which is in place before the first registry call of the test
// body.
class RegistryTest : public ::testing::Test {
protected:
    testing_support::TempMachine machine_;
};

// The call semantics and error codes, against one small tree:
//   HKLM\SOFTWARE\Kv\App   @="def"  "Name"="Kanvio"  "Count"=dword:10
//   HKLM\SOFTWARE\Kv\App\Sub
TEST_F(RegistryTest, CallsReturnWindowsResults) {
    HKEY app = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kv\\App");
    ASSERT_EQ(SetText(app, nullptr, "def"), ERROR_SUCCESS);
    ASSERT_EQ(SetText(app, "Name", "Kanvio"), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(app, "Count", 10), ERROR_SUCCESS);
    HKEY sub = Create(app, "Sub");
    ASSERT_EQ(RegCloseKey(sub), ERROR_SUCCESS);

    struct Case {
        const char* what;
        // The calls are stored and run later in table order. Those that capture by reference use
        // app at that time, so app must stay open until the loop is done.
        std::function<LSTATUS()> call;
        LSTATUS expected;
    };
    const Case cases[] = {
        {"open a missing key", [] { HKEY k; return RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Nope", 0, KEY_READ, &k); },
         ERROR_FILE_NOT_FOUND},
        {"open with a leading backslash",
         [] { HKEY k; return RegOpenKeyExA(HKEY_LOCAL_MACHINE, "\\SOFTWARE\\Kv", 0, KEY_READ, &k); },
         ERROR_BAD_PATHNAME},
        {"open in other letter case, extra backslashes",
         [] {
             HKEY k = nullptr;
             // Doubled and closing backslashes are passed over and letter case is ignored, so this
             // opens SOFTWARE\Kv\App. A leading backslash is refused in the row above.
             LSTATUS rc = RegOpenKeyExA(HKEY_LOCAL_MACHINE, "software\\\\kV\\APP\\", 0, KEY_READ, &k);
             RegCloseKey(k);
             return rc;
         },
         ERROR_SUCCESS},
        {"create over an existing key says so",
         [] {
             DWORD disposition = 0;
             // The disposition tells the two cases apart: the first path exists in other letter
             // case, the second is new. The row's result is that of the deletion, which removes
             // Deeper and leaves its parent New in place.
             HKEY k = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\KV\\app", &disposition);
             EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
             RegCloseKey(k);
             k = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kv\\New\\Deeper", &disposition);
             EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
             RegCloseKey(k);
             return RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kv\\New\\Deeper");
         },
         ERROR_SUCCESS},
        {"key name longer than 255", [] { HKEY k; return RegCreateKeyExA(HKEY_LOCAL_MACHINE, std::string(256, 'k').c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr); },
         ERROR_INVALID_PARAMETER},
        {"key name with a line break", [] { HKEY k; return RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\a\nb", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr); },
         ERROR_INVALID_PARAMETER},
        {"query a missing value", [&] { return RegQueryValueExA(app, "Nope", nullptr, nullptr, nullptr, nullptr); },
         ERROR_FILE_NOT_FOUND},
        {"query the size only",
         [&] {
             // With a null data pointer the call succeeds and reports the type and the size
             // needed.
             DWORD type = 0, size = 0;
             LSTATUS rc = RegQueryValueExA(app, "name", nullptr, &type, nullptr, &size);
             EXPECT_EQ(type, REG_SZ);
             EXPECT_EQ(size, 7u);  // "Kanvio" and its NUL
             return rc;
         },
         ERROR_SUCCESS},
        {"query into a buffer one byte short",
         [&] {
             // The text needs 7 bytes with its NUL and gets 6. The call fails, but size still
             // reports 7, so a caller can make room and ask again.
             char buffer[6] = {};
             DWORD size = sizeof buffer;
             LSTATUS rc = RegQueryValueExA(app, "Name", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
             EXPECT_EQ(size, 7u);
             return rc;
         },
         ERROR_MORE_DATA},
        {"query data without a size", [&] { BYTE b[8]; return RegQueryValueExA(app, "Name", nullptr, nullptr, b, nullptr); },
         ERROR_INVALID_PARAMETER},
        {"query the default value by empty name",
         [&] {
             // The value was set under a null name and is found under the empty one: both mean the
             // default value.
             EXPECT_EQ(Query(app, "").second, Sz("def"));
             return ERROR_SUCCESS;
         },
         ERROR_SUCCESS},
        {"dword reads back as 4 bytes",
         [&] {
             DWORD value = 0, size = sizeof value, type = 0;
             LSTATUS rc = RegQueryValueExA(app, "COUNT", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
             EXPECT_EQ(type, REG_DWORD);
             EXPECT_EQ(value, 10u);
             EXPECT_EQ(size, 4u);
             return rc;
         },
         ERROR_SUCCESS},
        {"enumerate a value whose data does not fit",
         [&] {
             char name[16];
             DWORD nameSize = sizeof name, type = 0, size = 2;
             BYTE data[2];
             // Values are numbered in the order they were set: 0 is the default, 1 is "Name", 2 is
             // "Count". Index 1 therefore needs 7 bytes of data and finds 2, and index 3, used
             // further down, is past the end.
             LSTATUS rc = RegEnumValueA(app, 1, name, &nameSize, nullptr, &type, data, &size);
             EXPECT_EQ(size, 7u);
             return rc;
         },
         ERROR_MORE_DATA},
        {"enumerate a subkey into a too small name buffer",
         [&] {
             char name[3];
             DWORD size = sizeof name;  // "Sub" needs 4 with its NUL
             return RegEnumKeyExA(app, 0, name, &size, nullptr, nullptr, nullptr, nullptr);
         },
         ERROR_MORE_DATA},
        {"enumerate past the last subkey",
         [&] {
             char name[16];
             DWORD size = sizeof name;
             return RegEnumKeyExA(app, 1, name, &size, nullptr, nullptr, nullptr, nullptr);
         },
         ERROR_NO_MORE_ITEMS},
        {"enumerate past the last value",
         [&] {
             char name[16];
             DWORD size = sizeof name;
             return RegEnumValueA(app, 3, name, &size, nullptr, nullptr, nullptr, nullptr);
         },
         ERROR_NO_MORE_ITEMS},
        {"delete a key that has subkeys", [] { return RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kv\\App"); },
         ERROR_ACCESS_DENIED},
        {"delete a missing key", [] { return RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kv\\Nope"); },
         ERROR_FILE_NOT_FOUND},
        {"delete a hive root", [] { return RegDeleteKeyA(HKEY_LOCAL_MACHINE, ""); }, ERROR_ACCESS_DENIED},
        {"delete a missing value", [&] { return RegDeleteValueA(app, "Nope"); }, ERROR_FILE_NOT_FOUND},
        {"null handle", [] { return RegSetValueExA(nullptr, "x", 0, REG_SZ, nullptr, 0); }, ERROR_INVALID_HANDLE},
        {"closed handle",
         [] {
             HKEY k = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kv");
             EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
             // A closed handle is remembered as closed, so closing it twice is an error and not a
             // second success.
             EXPECT_EQ(RegCloseKey(k), ERROR_INVALID_HANDLE);
             return ERROR_SUCCESS;
         },
         ERROR_SUCCESS},
        {"predefined keys survive closing",
         [] {
             // Closing a predefined root reports success but does not end its use, as the open
             // that follows shows.
             EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
             HKEY k = nullptr;
             LSTATUS rc = RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_READ, &k);
             RegCloseKey(k);
             return rc;
         },
         ERROR_SUCCESS},
    };
    // EXPECT lets the remaining rows run after a mismatch, and the text of the row names the one
    // that failed.
    for (const Case& c : cases) EXPECT_EQ(c.call(), c.expected) << c.what;

    DWORD subKeys = 0, values = 0, maxName = 0, maxData = 0;
    // The longest name is counted without a NUL, 5 for "Count", and the longest data with it, 7
    // for "Kanvio". The one subkey is Sub, which also made the deletion of App fail in the table.
    ASSERT_EQ(RegQueryInfoKeyA(app, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, &maxName, &maxData,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 1u);
    EXPECT_EQ(values, 3u);
    EXPECT_EQ(maxName, 5u);  // "Count"
    EXPECT_EQ(maxData, 7u);
    RegCloseKey(app);
}

TEST_F(RegistryTest, NamesIgnoreCaseKeepTheirSpellingAndEnumerateInOrder) {
    HKEY base = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Velmora软件\\Kanvio");
    // "ALPHA\inner" goes into the existing Alpha and adds no second name, so four subkeys come out
    // of five calls. They are listed in sorted order, although beta was created first.
    for (const char* name : {"beta", "Alpha", "gamma", "软件", "ALPHA\\inner"}) RegCloseKey(Create(base, name));
    EXPECT_EQ(SubkeyNames(base), (std::vector<std::string>{"Alpha", "beta", "gamma", "软件"}));

    for (const char* name : {"zeta", "Alpha", "mid"}) ASSERT_EQ(SetText(base, name, name), ERROR_SUCCESS);
    ASSERT_EQ(SetText(base, "ALPHA", "again"), ERROR_SUCCESS);  // same value, new data, same place
    // Values, unlike subkeys, keep the order in which they were first set. Writing to "ALPHA"
    // changes the data of "Alpha" but neither its spelling nor its place.
    EXPECT_EQ(ValueNames(base), (std::vector<std::string>{"zeta", "Alpha", "mid"}));
    EXPECT_EQ(Query(base, "alpha").second, Sz("again"));

    HKEY lower = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "software\\VELMORA软件\\kanvio\\alpha\\INNER", 0, KEY_READ, &lower),
              ERROR_SUCCESS);
    RegCloseKey(lower);
    RegCloseKey(base);

    // The classes root is a view of HKLM\SOFTWARE\Classes.
    HKEY ext = Create(HKEY_CLASSES_ROOT, ".kvx");
    ASSERT_EQ(SetText(ext, nullptr, "Kanvio.Document"), ERROR_SUCCESS);
    RegCloseKey(ext);
    // Opens through the other root what was created under HKEY_CLASSES_ROOT, so both paths must
    // lead to the same key.
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\.kvx", 0, KEY_READ, &ext), ERROR_SUCCESS);
    EXPECT_EQ(Query(ext, nullptr).second, Sz("Kanvio.Document"));
    RegCloseKey(ext);
}

TEST_F(RegistryTest, HandleOfADeletedKeySaysSo) {
    HKEY doomed = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Doomed");
    ASSERT_EQ(SetText(doomed, "v", "x"), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Doomed"), ERROR_SUCCESS);
    // The handle is still open, so the code says that the key is gone and not that the handle is
    // invalid. Writing, reading and creating a child all report it, while closing still works.
    EXPECT_EQ(SetText(doomed, "v", "y"), ERROR_KEY_DELETED);
    LSTATUS rc = ERROR_SUCCESS;
    Query(doomed, "v", &rc);
    EXPECT_EQ(rc, ERROR_KEY_DELETED);
    HKEY child = nullptr;
    EXPECT_EQ(RegCreateKeyExA(doomed, "child", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr),
              ERROR_KEY_DELETED);
    EXPECT_EQ(RegCloseKey(doomed), ERROR_SUCCESS);

    // Deleted by another process.
    HKEY other = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Other\\Leaf");
    pid_t pid = fork();
    // The child leaves through _exit, which skips destructors and exit handlers. Otherwise it
    // would also clean up the temporary machine that the parent is still using. The exit code
    // carries the result of the deletion back.
    if (pid == 0) _exit(RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Other") == ERROR_SUCCESS ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    // This process opened the handle before the other one removed the tree, so the call has to
    // notice a change made outside this process.
    EXPECT_EQ(SetText(other, "v", "y"), ERROR_KEY_DELETED);
    RegCloseKey(other);
}

TEST_F(RegistryTest, EveryTypeRoundTripsThroughTheFile) {
    // The length is given because the text contains NULs: 4 bytes of GBK, a NUL, "two", a NUL and
    // the NUL that ends the list make 10.
    const std::string multi("第一\0two\0\0", 10);
    const std::string binary = [] {
        std::string b;
        // The cast starts again at 0 after 255, so the 300 bytes contain each byte value at least
        // once.
        for (int i = 0; i < 300; ++i) b += static_cast<char>(i);  // wraps over several lines
        return b;
    }();
    struct Stored {
        const char* name;
        DWORD type;
        std::string data;
    };
    const std::vector<Stored> stored = {
        {"", REG_SZ, Sz("默认")},
        {"Publisher", REG_SZ, Sz("广东Velmora医疗科技有限公司")},
        {"Quote\"d\\Name", REG_SZ, Sz("\"C:\\Program Files\\Kanvio\\Clearout.exe\"")},
        {"Lines", REG_SZ, Sz("one\r\ntwo")},
        {"Expand", REG_EXPAND_SZ, Sz("%SystemRoot%\\系统")},
        {"Multi", REG_MULTI_SZ, multi},
        {"Binary", REG_BINARY, binary},
        {"Count", REG_DWORD, std::string("\x0a\0\0\0", 4)},
        {"Empty", REG_BINARY, std::string()},
        {"Odd", 0x0B, std::string("\1\2\3\4\5\6\7\x08", 8)},
    };
    HKEY key = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Velmora软件\\Kanvio\\InstDir");
    for (const Stored& s : stored) ASSERT_EQ(SetBytes(key, s.name, s.type, s.data), ERROR_SUCCESS) << s.name;
    RegCloseKey(key);
    HKEY user = Create(HKEY_CURRENT_USER, "Software\\Kanvio");
    ASSERT_EQ(SetText(user, "Theme", "蓝"), ERROR_SUCCESS);
    RegCloseKey(user);

    const std::string text = ReadBytes(HklmFile());
    // rfind with position 0 can match only at the very start, so this checks that the file begins
    // with the header and a blank line.
    EXPECT_EQ(text.rfind("REGEDIT4\n\n", 0), 0u);
    // Forms to note: the default value is written as @, quotes and backslashes get a backslash in
    // front, a dword has eight hex digits, so 10 becomes 0000000a, empty data is a bare "hex:",
    // and the unnamed type 0x0B is put in brackets as hex(b).
    for (const char* line : {"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmora软件\\Kanvio\\InstDir]\n", "@=\"默认\"\n",
                             "\"Quote\\\"d\\\\Name\"=\"\\\"C:\\\\Program Files\\\\Kanvio\\\\Clearout.exe\\\"\"\n",
                             "\"Count\"=dword:0000000a\n", "\"Empty\"=hex:\n", "\"Odd\"=hex(b):01,02,03,04,05,06,07,08\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    // The user hive has a file of its own, so its key is looked for there.
    EXPECT_NE(ReadBytes(machine::StatePath("registry/HKCU.reg")).find("[HKEY_CURRENT_USER\\Software\\Kanvio]"),
              std::string::npos);

    // A fresh load: the same text in another machine root.
    testing_support::TempMachine fresh;
    WriteBytes(HklmFile(), text);
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Velmora软件\\Kanvio\\InstDir", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    std::vector<std::string> expectedNames;
    for (const Stored& s : stored) {
        expectedNames.push_back(s.name);
        EXPECT_EQ(Query(key, s.name), std::make_pair(s.type, s.data)) << s.name;
    }
    // The order in which the values were set has to survive the file as well, not just their
    // contents.
    EXPECT_EQ(ValueNames(key), expectedNames);
    RegCloseKey(key);
    // Writing the loaded tree again gives the same text.
    HKEY touch = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Touch");
    // Creating a key and deleting it again makes the hive be written while the tree ends up as it
    // was loaded. The text must then match byte for byte.
    ASSERT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Touch"), ERROR_SUCCESS);
    RegCloseKey(touch);
    EXPECT_EQ(ReadBytes(HklmFile()), text);
}

// Names and data made of the bytes that are hard on the text form: quotes, backslashes, line
// breaks, brackets, GBK lead bytes with and without a valid second byte.
TEST_F(RegistryTest, ArbitraryNamesAndBytesSurviveTheFile) {
    // The bytes contain no NUL, so names passed through c_str() arrive whole. A backslash may also
    // split a key name into deeper keys; the reading loop uses the same path and gets to the same
    // place.
    const std::string hard("\"\\\n\r []=@;a\x81\xB1\x5C\x40\x7F\xFF\x22\x09", 19);
    // The fixed seed starts the generator in the same state in each run.
    std::mt19937 random(20261216);
    auto text = [&](std::size_t maxLength) {
        std::string s;
        for (std::size_t n = random() % (maxLength + 1); n > 0; --n) s += hard[random() % hard.size()];
        return s;
    };
    struct Stored {
        std::string key, name;
        DWORD type;
        std::string data;
    };
    std::vector<Stored> stored;
    for (int i = 0; i < 300; ++i) {
        std::string keyName = "k" + std::to_string(i % 7) + text(6);
        // The loop number keeps the names apart: the added bytes contain no digits, so "v1..." and
        // "v10..." cannot be equal and no later value replaces an earlier one.
        std::string name = "v" + std::to_string(i) + text(10);
        DWORD type = std::vector<DWORD>{REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_BINARY}[random() % 4];
        std::string data = text(20);
        // Text types get their closing NUL here; the other two types keep their bytes just as they
        // were drawn.
        if (type == REG_SZ || type == REG_EXPAND_SZ) data += '\0';
        HKEY key = nullptr;
        LSTATUS rc = RegCreateKeyExA(HKEY_LOCAL_MACHINE, ("SOFTWARE\\Fuzz\\" + keyName).c_str(), 0, nullptr, 0,
                                     KEY_ALL_ACCESS, nullptr, &key, nullptr);
        if (rc == ERROR_INVALID_PARAMETER) continue;  // a line break or a lone lead byte at the end
        ASSERT_EQ(rc, ERROR_SUCCESS);
        rc = SetBytes(key, name.c_str(), type, data);
        RegCloseKey(key);
        if (rc == ERROR_INVALID_PARAMETER) continue;  // a name the text form cannot hold
        ASSERT_EQ(rc, ERROR_SUCCESS);
        stored.push_back({keyName, name, type, data});
    }
    // Refused names are skipped above, so this makes sure that enough entries are left for the
    // comparison to mean something.
    ASSERT_GT(stored.size(), 100u);
    const std::string text1 = ReadBytes(HklmFile());

    testing_support::TempMachine fresh;
    WriteBytes(HklmFile(), text1);
    for (const Stored& s : stored) {
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, ("SOFTWARE\\Fuzz\\" + s.key).c_str(), 0, KEY_READ, &key),
                  ERROR_SUCCESS);
        // PrintToString makes control bytes and lone lead bytes visible in the failure message.
        EXPECT_EQ(Query(key, s.name.c_str()), std::make_pair(s.type, s.data)) << testing::PrintToString(s.name);
        RegCloseKey(key);
    }
}

TEST_F(RegistryTest, ReadsAFileAPersonWrote) {
    // This text has what an editor may leave in such a file: CR LF line ends, a comment, hex data
    // continued on an indented line, and entries that a later line deletes.
    WriteBytes(HklmFile(),
               "REGEDIT4\r\n"
               "\r\n"
               "; written by hand\r\n"
               "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\KvoMySQL]\r\n"
               "\"Type\"=dword:10\r\n"
               "\"ImagePath\"=\"\\\"C:\\\\Kanvio\\\\bin\\\\mysqld.exe\\\" KvoMySQL\"\r\n"
               "\"Deps\"=hex(7):61,00,\\\r\n"
               "    62,00,00\r\n"
               "@=\"Kvo\"\r\n"
               "\"Old\"=\"gone\"\r\n"
               "\"Old\"=-\r\n"
               "\r\n"
               "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\Removed]\r\n"
               "[-HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\Removed]\r\n");
    HKEY services = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services", 0, KEY_READ, &services),
              ERROR_SUCCESS);
    // The file first creates the key Removed and then deletes it through the line that starts with
    // "[-", so lines have to take effect in order.
    EXPECT_EQ(SubkeyNames(services), std::vector<std::string>{"KvoMySQL"});
    HKEY service = nullptr;
    ASSERT_EQ(RegOpenKeyExA(services, "kvomysql", 0, KEY_READ, &service), ERROR_SUCCESS);
    // "Old" was set and then deleted by "=-". The default value is listed last because @ stands
    // below the other remaining values in the file.
    EXPECT_EQ(ValueNames(service), (std::vector<std::string>{"Type", "ImagePath", "Deps", ""}));
    // Digits after "dword:" are hexadecimal, so 10 means 16, stored with the low byte first.
    EXPECT_EQ(Query(service, "Type"), std::make_pair(REG_DWORD, std::string("\x10\0\0\0", 4)));
    EXPECT_EQ(Query(service, "ImagePath").second, Sz("\"C:\\Kanvio\\bin\\mysqld.exe\" KvoMySQL"));
    // The bytes 61,00 and 62,00,00 from the two lines are joined into one value of 5 bytes.
    EXPECT_EQ(Query(service, "Deps"), std::make_pair(REG_MULTI_SZ, std::string("a\0b\0\0", 5)));
    RegCloseKey(service);
    RegCloseKey(services);
}

TEST_F(RegistryTest, TwoProcessesWritingAtOnceLoseNothing) {
    constexpr int kPerProcess = 200;
    RegCloseKey(Create(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\Shared"));
    int go[2];
    // The pipe serves as a starting gate. Nothing is written to it; the children wait for its end,
    // so that both begin writing at about the same time.
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> children;
    for (int p = 0; p < 2; ++p) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // A read reports the end only when each copy of the write end is closed. Without this
            // line the child would hold one itself and wait forever.
            close(go[1]);
            char c;
            if (read(go[0], &c, 1) != 0) _exit(3);  // wait until the parent lets both go
            HKEY key = nullptr;
            // The child opens its own handle after the fork. Exit codes name the step that failed:
            // 1 for a write, 2 for this open, 3 for the gate.
            if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\Shared", 0, KEY_ALL_ACCESS,
                              &key) != ERROR_SUCCESS)
                _exit(2);
            for (int i = 0; i < kPerProcess; ++i) {
                // The process number in the name keeps the two sets apart, so one child cannot
                // replace a value of the other, and a missing name means a lost write.
                std::string name = "p" + std::to_string(p) + "_" + std::to_string(i);
                if (SetText(key, name.c_str(), "值" + std::to_string(i)) != ERROR_SUCCESS) _exit(1);
            }
            _exit(0);
        }
        children.push_back(pid);
    }
    close(go[0]);
    // Closes the last write end and so lets both children go. It has to come after the loop, or
    // the first child would start before the second one exists.
    close(go[1]);
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\Shared", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    // 2 * 200 = 400 names. If a writer had saved the hive from an outdated copy, it would have
    // dropped values the other had added in between, and the count would be lower.
    EXPECT_EQ(ValueNames(key).size(), 2u * kPerProcess);
    // Checks the data of a sample: steps of 37 give the numbers 0, 37, 74, 111, 148 and 185 for
    // each process.
    for (int p = 0; p < 2; ++p)
        for (int i = 0; i < kPerProcess; i += 37) {
            std::string name = "p" + std::to_string(p) + "_" + std::to_string(i);
            std::string want = "值" + std::to_string(i);
            EXPECT_EQ(Query(key, name.c_str()).second, std::string(want.c_str(), want.size() + 1)) << name;
        }
    RegCloseKey(key);
    // Nothing of the writers' temporary files is left behind.
    for (const auto& entry : fs::directory_iterator(fs::path(HklmFile()).parent_path()))
        EXPECT_EQ(entry.path().extension(), ".reg") << entry.path();
}

TEST_F(RegistryTest, DamagedFileIsReportedAndLeftAlone) {
    const char* damaged[] = {
        "[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\"a\"=\"b\"\n",                       // no header
        "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\"a\"=\"unterminated\n",  // string
        "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\"a\"=hex:01,zz\n",       // hex digits
        "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\"a\"=hex:01,\\\n",       // continued past the end
        "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\"a\"=dword:123456789\n", // dword too long
        "REGEDIT4\n\n\"a\"=\"value before any key\"\n",
        "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software]\n",                        // other hive
        "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\n",                        // no bracket
        "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\\\X]\n",                  // empty key name
        "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\ngarbage\n",
        "",
    };
    // This key lives in the other hive and is opened before the damage starts, to show below that
    // one broken file does not affect its neighbour.
    HKEY user = Create(HKEY_CURRENT_USER, "Software\\Kanvio");
    for (const char* text : damaged) {
        SCOPED_TRACE(text);
        // The file is replaced while the process runs, so each round also requires that the new
        // content is noticed.
        WriteBytes(HklmFile(), text);
        HKEY key = nullptr;
        // The code differs from ERROR_FILE_NOT_FOUND, so a caller cannot take a damaged hive for
        // one in which the key is missing.
        EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_READ, &key), ERROR_REGISTRY_CORRUPT);
        EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                  nullptr),
                  ERROR_REGISTRY_CORRUPT);
        // The classes root is part of HKLM, so it fails with the same code.
        EXPECT_EQ(SetText(HKEY_CLASSES_ROOT, "x", "y"), ERROR_REGISTRY_CORRUPT);
        EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE"), ERROR_REGISTRY_CORRUPT);
        // The refused calls must not have written anything: saving an empty or half-loaded tree
        // would destroy what could still be mended by hand. Even the row with an empty file stays
        // empty.
        EXPECT_EQ(ReadBytes(HklmFile()), text);
        EXPECT_EQ(SetText(user, "still", "fine"), ERROR_SUCCESS);  // the other hive is not touched
    }
    // Once mended by hand, the hive works again.
    WriteBytes(HklmFile(), "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\"a\"=\"b\"\n");
    HKEY key = nullptr;
    // The mended text is the first row of the table with its header added. The open succeeds in
    // the same process, so the earlier failure must not stick.
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(Query(key, "a").second, Sz("b"));
    RegCloseKey(key);
    RegCloseKey(user);
}

}  // namespace

/*
 * Tests reading, changing and listing INI files, both through the Windows profile calls and
 * through TIniFile. A typical test puts raw bytes into the file at kIni, makes its calls with the
 * same C: path, and then compares results or reads the host file back byte for byte, so that line
 * ends, blanks and comments count too. Tests that write also count the entries of the folder,
 * which shows up leftovers of a write. The Windows last error is shared state and is read straight
 * after the call it belongs to.
 */
#include "platform/profile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/win_types.h"
#include "support/temp_machine.h"

namespace {

namespace fs = std::filesystem;
using win::DWORD;

constexpr const char* kIni = "C:\\conf\\config.ini";

// GoogleTest builds a new fixture object for each test, so machine_ is in place before the test
// body runs and is destroyed after it. The helpers are const and keep no state of their own; what
// they share is the file at kIni.
class ProfileTest : public ::testing::Test {
protected:
    // Takes a std::string and not a C string, so a test can put NUL bytes into the file, as the
    // damaged-file test does.
    void Put(const std::string& bytes) const { machine_.WriteFile(kIni, bytes); }
    std::string Host() const { return machine_.Host(kIni); }
    // Gives nullopt when the file cannot be opened and an empty string when it exists with no
    // bytes. The write tests need that difference, since a deletion must not create a file.
    std::optional<std::string> Bytes() const {
        std::ifstream in(Host(), std::ios::binary);
        if (!in) return std::nullopt;
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Names in the folder of the INI file: a write must leave no temporary file behind.
    std::vector<std::string> FolderEntries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(fs::path(Host()).parent_path()))
            names.push_back(e.path().filename().string());
        return names;
    }
    // The result is built from the returned count and not from the closing NUL, so a wrong count
    // shows up as a wrong string. The odd default text cannot be mistaken for a value that is
    // present but empty.
    std::string Get(const char* section, const char* key, const char* def = "<default>") const {
        char buffer[256];
        DWORD n = win::GetPrivateProfileStringA(section, key, def, buffer, sizeof buffer, kIni);
        return std::string(buffer, n);
    }

    testing_support::TempMachine machine_;
};

// One file that holds what the reader must tell apart.
constexpr const char* kReadFixture =
    "top=before any section\r\n"
    "[Database]\r\n"
    "  Port = 3307  \r\n"
    "User=\"root\"\r\n"
    "Quoted='single'\r\n"
    "Half=\"open\r\n"
    "Empty=\r\n"
    "dup=first\r\n"
    "dup=second\r\n"
    ";commented=yes\r\n"
    "名称=数据库\r\n"
    "[mysqld]\n"
    "port=3306\n"
    "[\x81\x5D]\r\n"      // second byte is ']'
    "trail=bracket\r\n"
    "[\x81\x41]\r\n"      // second byte is 'A'
    "fold=never\r\n"
    "[ database ]\r\n"
    "extra=in the second section of that name\r\n"
    "[tail]\r\n"
    "last=no line end";

// Each row is one read of the same file. Two rows need a look at the fixture: "[ database ]" is
// the same name as "[Database]" once blanks and letter case are set aside, so its key "extra"
// stays out of reach. The section 81 41 is asked for as 81 61, which a byte-wise fold of 'A' to
// 'a' would wrongly match.
TEST_F(ProfileTest, ReadsValuesAsWindowsDoes) {
    Put(kReadFixture);
    struct Case {
        const char* section;
        const char* key;
        const char* def;
        const char* expected;
    } cases[] = {
        {"Database", "Port", "x", "3307"},            // blanks around key and value
        {"DATABASE", "port", "x", "3307"},            // letter case of section and key
        {" database ", " PORT ", "x", "3307"},        // blanks around the names asked for
        {"Database", "User", "x", "root"},            // one pair of double quotes goes
        {"Database", "Quoted", "x", "single"},        // and of single quotes
        {"Database", "Half", "x", "\"open"},          // an unpaired quote stays
        {"Database", "Empty", "x", ""},               // present but empty is not missing
        {"Database", "missing", "def", "def"},
        {"Database", "missing", "def  ", "def"},      // trailing blanks of the default go
        {"Database", "missing", nullptr, ""},
        {"nowhere", "Port", "def", "def"},
        {"Database", "top", "def", "def"},            // a key before any section is in none
        {"Database", "dup", "x", "first"},
        {"Database", ";commented", "def", "def"},     // comments are no keys
        {"Database", "名称", "x", "数据库"},
        {"MYSQLD", "PORT", "x", "3306"},              // LF-only lines
        {"\x81\x5D", "trail", "x", "bracket"},
        {"\x81\x61", "fold", "def", "def"},           // a double-byte character is never folded
        {"Database", "extra", "def", "def"},          // only the first section of a name counts
        {"tail", "last", "x", "no line end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + " / " + c.key);
        // A row with a null default passes that null on to the call, because the default argument
        // of Get applies only when the argument is left out. The expected result is then an empty
        // string.
        EXPECT_EQ(Get(c.section, c.key, c.def), c.expected);
    }
}

TEST_F(ProfileTest, MissingFileOrKeyGivesDefaultAndFileNotFound) {
    // Nothing has been put on disk yet, so this read meets a missing file; the next one meets a
    // file without the key. Callers get the same error code for both.
    EXPECT_EQ(Get("Database", "Port", "3306"), "3306");
    EXPECT_EQ(win::GetLastError(), win::ERROR_FILE_NOT_FOUND);
    Put("[Database]\r\nPort=1\r\n");
    EXPECT_EQ(Get("Database", "User", "root"), "root");
    EXPECT_EQ(win::GetLastError(), win::ERROR_FILE_NOT_FOUND);
    // A damaged file (binary noise, NULs, a lone lead byte at the end) reads without harm.
    Put(std::string("\0\xFF[\x81", 4) + "\r\n=\r\n[Database\r\nPort=\"\r\nx\x81");
    // The header "[Database" lacks its closing bracket and still opens the section. The value is
    // one lone quote mark, which has no partner and so stays.
    EXPECT_EQ(Get("Database", "Port"), "\"");
    EXPECT_EQ(Get("Database", "x\x81", "d"), "d");  // a line without '=' is no key
}

// One row is the file before, a single write call, and the whole file expected after it. Null and
// empty text differ here: a null before means no file, an empty one means a file of zero bytes.
struct WriteCase {
    const char* name;
    const char* before;  // nullptr: no file
    const char* section;
    const char* key;     // nullptr: delete the section
    const char* value;   // nullptr: delete the key
    const char* after;   // nullptr: still no file
};

// Rules the rows pin down: a replaced line keeps its indentation and its own line end, even if it
// has none, while an added line ends in CR LF even among LF-only lines. A new key goes behind the
// last entry of its section, ahead of closing comments and blank lines. A line that lacks an end
// gets CR LF before anything is added after it. Deleting a section takes its comments and blank
// lines along, up to the next header.
const WriteCase kWriteCases[] = {
    {"replace in place keeps key spelling", "[a]\r\nPort=1\r\ny=2\r\n", "A", "PORT", "9", "[a]\r\nPort=9\r\ny=2\r\n"},
    {"replace drops blanks around '='", "[a]\r\n  Port = 1 \r\n", "a", "port", "2", "[a]\r\n  Port=2\r\n"},
    {"replace in LF-only file", "[a]\nx=1\ny=1\n", "a", "x", "2", "[a]\nx=2\ny=1\n"},
    {"replace last line without end", "[a]\r\nx=1", "a", "x", "2", "[a]\r\nx=2"},
    {"replace first of duplicates", "[a]\r\nx=1\r\nx=2\r\n", "a", "x", "3", "[a]\r\nx=3\r\nx=2\r\n"},
    {"add key in LF-only file", "[a]\nx=1\n", "a", "y", "2", "[a]\nx=1\ny=2\r\n"},
    {"add key after last line without end", "[a]\r\nx=1", "a", "y", "2", "[a]\r\nx=1\r\ny=2\r\n"},
    {"add key before closing comment and blank", "[a]\r\nx=1\r\n; note\r\n\r\n[b]\r\nz=3\r\n", "a", "y", "2",
     "[a]\r\nx=1\r\ny=2\r\n; note\r\n\r\n[b]\r\nz=3\r\n"},
    {"add key to empty section", "[a]\r\n\r\n[b]\r\n", "a", "y", "2", "[a]\r\ny=2\r\n\r\n[b]\r\n"},
    {"add key to header without end", "[a]", "a", "y", "2", "[a]\r\ny=2\r\n"},
    {"a key starting with ';' is written (and reads as a comment)", "[a]\r\nx=1\r\n", "a", ";c", "2",
     "[a]\r\nx=1\r\n;c=2\r\n"},
    {"comments and stray lines stay", "; head\r\nstray\r\n[a]\r\n;c=1\r\nx=1\r\n", "a", "c", "2",
     "; head\r\nstray\r\n[a]\r\n;c=1\r\nx=1\r\nc=2\r\n"},
    {"key before any section untouched", "x=0\r\n[a]\r\nx=1\r\n", "a", "x", "2", "x=0\r\n[a]\r\nx=2\r\n"},
    {"new section at end", "[a]\r\nx=1\r\n", "b", "y", "2", "[a]\r\nx=1\r\n[b]\r\ny=2\r\n"},
    {"new section after line without end", "[a]\r\nx=1", "b", "y", "2", "[a]\r\nx=1\r\n[b]\r\ny=2\r\n"},
    {"new section in empty file", "", "b", "y", "2", "[b]\r\ny=2\r\n"},
    {"new file", nullptr, "mysqld", "port", "3307", "[mysqld]\r\nport=3307\r\n"},
    {"GBK key and value", "[a]\r\n", "a", "名称", "数据库", "[a]\r\n名称=数据库\r\n"},
    {"byte-order mark stays", "\xEF\xBB\xBF[a]\r\nx=1\r\n", "a", "x", "2", "\xEF\xBB\xBF[a]\r\nx=2\r\n"},
    {"delete key", "[a]\r\nx=1\r\ny=2\r\n", "a", "X", nullptr, "[a]\r\ny=2\r\n"},
    {"delete missing key", "[a]\r\nx=1\n", "a", "q", nullptr, "[a]\r\nx=1\n"},
    {"delete section", "[a]\r\nx=1\r\n; c\r\n\r\n[b]\r\ny=2\r\n", "A", nullptr, nullptr, "[b]\r\ny=2\r\n"},
    {"delete last section", "[a]\r\nx=1\r\n[b]\r\ny=2", "b", nullptr, nullptr, "[a]\r\nx=1\r\n"},
    {"delete in missing file creates none", nullptr, "a", "x", nullptr, nullptr},
    {"line without '=' gets the value", "[a]\r\n  User \r\nx=1\r\n", "a", "user", "sa", "[a]\r\n  User=sa\r\nx=1\r\n"},
    {"line without '=' is deleted by name", "[a]\r\nUser\r\nx=1\r\n", "a", "USER", nullptr, "[a]\r\nx=1\r\n"},
};

TEST_F(ProfileTest, WritesChangeOnlyTheirLines) {
    for (const WriteCase& c : kWriteCases) {
        SCOPED_TRACE(c.name);
        // The folder is emptied and made again for each row. Otherwise the file of the previous
        // row would still be there for rows that start without one, and without the folder the
        // write itself would fail.
        fs::remove_all(fs::path(Host()).parent_path());
        fs::create_directories(fs::path(Host()).parent_path());
        if (c.before) Put(c.before);
        // Deleting something that is not there counts as success too, both for a missing key and
        // for a missing file.
        EXPECT_EQ(win::WritePrivateProfileStringA(c.section, c.key, c.value, kIni), win::TRUE);
        std::optional<std::string> after = Bytes();
        if (c.after) {
            // value_or turns a missing file into a readable mismatch, where dereferencing an empty
            // optional would be undefined.
            EXPECT_EQ(after.value_or("<no file>"), c.after);
        } else {
            EXPECT_FALSE(after.has_value());
        }
        // Exactly one entry if the file exists and none if it does not; a temporary file left by
        // the write would raise the count.
        EXPECT_EQ(FolderEntries().size(), after ? 1u : 0u);
    }
}

TEST_F(ProfileTest, RefusedWritesLeaveTheFileAsItWas) {
    const std::string before = "[a]\r\nx=1\r\n";
    Put(before);
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    } refused[] = {
        {"a", "x", "1\r\n[evil]\r\nk=v"},  // a value must not add lines of its own
        {"a\r\n[b", "x", "1"},
        {"a", "x=y", "1"},
        {"a", "  ", "1"},
        {"a]", "x", "1"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.value);
        // These texts would change the structure of the file if they were written as they stand. A
        // key "x=y" with value "1" gives the line "x=y=1", which a reader that splits at the first
        // '=' takes for key x with value "y=1".
        EXPECT_EQ(win::WritePrivateProfileStringA(c.section, c.key, c.value, kIni), win::FALSE);
        EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
    }
    EXPECT_EQ(Bytes(), before);

    ::chmod(Host().c_str(), 0444);  // what a read-only attribute leaves on the host
    // Replacing a file by rename asks for rights on the folder, not on the file, so a mode of 0444
    // would not stop it by itself. The call has to refuse because of the file's own mode.
    EXPECT_EQ(win::WritePrivateProfileStringA("a", "x", "2", kIni), win::FALSE);
    EXPECT_EQ(win::GetLastError(), win::ERROR_ACCESS_DENIED);
    EXPECT_EQ(Bytes(), before);
    EXPECT_EQ(FolderEntries().size(), 1u);
}

TEST_F(ProfileTest, WriteIntoMissingFolderFailsAndCreatesNothing) {
    const char* path = "C:\\nowhere\\config.ini";
    EXPECT_EQ(win::WritePrivateProfileStringA("a", "x", "1", path), win::FALSE);
    // A missing folder has its own code, different from the ERROR_FILE_NOT_FOUND that a read of a
    // missing file gives.
    EXPECT_EQ(win::GetLastError(), win::ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(fs::exists(machine_.Host("C:\\nowhere")));
}

TEST_F(ProfileTest, WriteThatFailsHalfwayKeepsTheOldFile) {
    const std::string before = "[a]\r\nx=1\r\n";
    Put(before);
    // A file-size limit makes the write of the new content fail after it has begun.
    struct sigaction ignore {}, old {};
    // Going over the file-size limit raises SIGXFSZ, whose default action ends the process. With
    // the signal ignored, the write call returns an error instead, which is the failure wanted
    // here.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &old);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again without special rights.
    rlimit small = saved;
    // 4096 bytes is less than the value of 10000 bytes written below, so the limit is reached
    // partway through the content.
    small.rlim_cur = 4096;
    ::setrlimit(RLIMIT_FSIZE, &small);
    // The result is kept and checked later, because limit and signal handling hold for the whole
    // process and have to be restored before the checks, which might themselves write output to a
    // file.
    win::BOOL ok = win::WritePrivateProfileStringA("a", "x", std::string(10000, 'v').c_str(), kIni);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::sigaction(SIGXFSZ, &old, nullptr);

    EXPECT_EQ(ok, win::FALSE);
    // The old bytes can survive only if the new content did not go straight over them. The count
    // that follows shows that a half-written second file is gone as well.
    EXPECT_EQ(Bytes(), before);
    EXPECT_EQ(FolderEntries().size(), 1u);
}

TEST_F(ProfileTest, RewriteKeepsPermissionsAndAttributes) {
    Put("[a]\r\nx=1\r\n");
    ::chmod(Host().c_str(), 0640);
    // Some file systems do not take user attributes. The outcome is remembered so that the
    // attribute check is skipped there and the permission check still runs. The size 3 stores
    // "0x2" without a NUL.
    bool withAttributes = ::setxattr(Host().c_str(), "user.DOSATTRIB", "0x2", 3, 0) == 0;
    ASSERT_EQ(win::WritePrivateProfileStringA("a", "x", "2", kIni), win::TRUE);
    struct stat st {};
    ASSERT_EQ(::stat(Host().c_str(), &st), 0);
    // The mask 07777 drops the file-type bits of st_mode and leaves the permission bits to
    // compare.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (withAttributes) {
        // The zeroed array supplies the NUL that the stored attribute lacks, which the string
        // comparison below needs.
        char value[16] = {};
        EXPECT_EQ(::getxattr(Host().c_str(), "user.DOSATTRIB", value, sizeof value), 3);
        EXPECT_STREQ(value, "0x2");
    }
}

TEST_F(ProfileTest, ValueIsCutToTheBuffer) {
    Put("[a]\r\nv=abcdef\r\ng=数据\r\n");
    // A text that does not fit is cut to size - 1 bytes plus a NUL, and the count leaves out the
    // NUL: six letters into 4 bytes give "abc" and 3. The value of g has four bytes, so size 4
    // leaves room for three of them; the third would be half a character, and the result is 2.
    // Defaults are cut in the same way.
    struct Case {
        const char* key;
        const char* def;
        DWORD size;
        const char* expected;
        DWORD result;
    } cases[] = {
        {"v", "", 7, "abcdef", 6},
        {"v", "", 4, "abc", 3},
        {"v", "", 1, "", 0},
        {"g", "", 4, "数", 2},             // never half a double-byte character
        {"missing", "defaults", 4, "def", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " size " + std::to_string(c.size));
        // The '#' filling is longer than any size in the table, so the byte just past the stated
        // size can be checked for a stray write.
        std::string buffer(16, '#');
        DWORD n = win::GetPrivateProfileStringA("a", c.key, c.def, buffer.data(), c.size, kIni);
        EXPECT_EQ(n, c.result);
        EXPECT_EQ(std::string(buffer.c_str()), c.expected);
        EXPECT_EQ(buffer[c.size], '#');  // nothing written past the buffer
    }
    char untouched = '#';
    // With size 0 there is no room even for a NUL, so the call returns 0 and leaves the byte
    // alone.
    EXPECT_EQ(win::GetPrivateProfileStringA("a", "v", "", &untouched, 0, kIni), 0u);
    EXPECT_EQ(untouched, '#');
}

TEST_F(ProfileTest, ListsSectionsAndKeysDoubleNulTerminated) {
    Put("x=0\r\n[a]\r\nk1=1\r\n;c=2\r\nK2\r\nk1=3\r\n[bb]\r\n[ccc]\r\n[A]\r\nk9=9\r\n");
    // The count covers each name with its NUL but not the extra NUL that ends the list: a, bb, ccc
    // and A take 2 + 3 + 4 + 2 = 11 bytes. When the list is cut, the count is size - 2: at size 6
    // the bytes a, NUL, b, b stay and two NULs follow.
    struct Case {
        const char* section;  // nullptr: the section names
        DWORD size;
        std::string expected;
        DWORD result;
    } cases[] = {
        {nullptr, 64, std::string("a\0bb\0ccc\0A\0\0", 12), 11},  // [a] and [A] both listed
        {nullptr, 6, std::string("a\0bb\0\0", 6), 4},    // cut: size - 2, two NULs
        {nullptr, 5, std::string("a\0b\0\0", 5), 3},
        {nullptr, 2, std::string("\0\0", 2), 0},
        // the first [a] only; k1 twice, as written; comments and lines without '=' are no keys
        {"A", 64, std::string("k1\0k1\0\0", 7), 6},
        {"bb", 64, std::string("\0\0", 2), 0},
        {"nowhere", 64, std::string("\0\0", 2), 0},
    };
    for (const Case& c : cases) {
        // A null section must not reach std::string, whose constructor needs a real C string.
        SCOPED_TRACE(std::string(c.section ? c.section : "<sections>") + " size " + std::to_string(c.size));
        std::string buffer(70, '#');
        DWORD n = win::GetPrivateProfileStringA(c.section, nullptr, "default", buffer.data(), c.size, kIni);
        EXPECT_EQ(n, c.result);
        // The names are separated by NULs, so the comparison goes by length; a C string comparison
        // would stop after the first name.
        EXPECT_EQ(buffer.substr(0, c.expected.size()), c.expected);
        EXPECT_EQ(buffer[c.size], '#');
    }
    // A cut inside a double-byte name drops the whole character.
    Put("[数据]\r\n");
    std::string buffer(8, '#');
    // The name has four bytes, and size 5 leaves three beside the two closing NULs. The cut falls
    // inside the second character, whose first byte becomes a NUL, yet the count remains size - 2
    // = 3.
    EXPECT_EQ(win::GetPrivateProfileStringA(nullptr, nullptr, "", buffer.data(), 5, kIni), 3u);
    EXPECT_EQ(buffer.substr(0, 5), std::string("数\0\0\0", 5));
}

// A line without '=' is a name without a value: no enumeration lists it, a read gives the
// default, and the class library's ValueExists (which asks the enumeration) does not see it.
TEST_F(ProfileTest, LineWithoutEqualsIsNoKey) {
    Put("[Database]\r\nUser\r\n  Pw  \r\n名称\r\nServer=db\r\nPort=\r\nHost\r\nHost=h\r\n[only]\r\nbare\r\n");
    win::TIniFile ini(kIni);
    struct Case {
        const char* key;
        const char* read;  // with the default "<default>"
        bool exists;
    } cases[] = {
        {"User", "<default>", false},
        {"Pw", "<default>", false},
        {"名称", "<default>", false},
        {"Server", "db", true},
        {"Port", "", true},                // '=' with nothing after it is a key
        {"Host", "h", true},               // the key behind a bare line of the same name reads
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(Get("Database", c.key), c.read);
        // Asks for the same key by the other route, so reading and listing have to agree on what
        // counts as a key.
        EXPECT_EQ(ini.ValueExists("Database", c.key), c.exists);
    }
    EXPECT_EQ(ini.ReadSection("Database"), (std::vector<std::string>{"Server", "Port", "Host"}));
    EXPECT_TRUE(ini.ReadSection("only").empty());
    // A section counts as existing only if it has a key, while ReadSections below goes by the
    // headers and lists it.
    EXPECT_FALSE(ini.SectionExists("only"));
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Database", "only"}));
}

// A name without a folder is a file of the Windows folder, whatever the current folder is.
TEST_F(ProfileTest, BareFileNameIsInTheWindowsFolder) {
    machine_.WriteFile("C:\\Windows\\win.ini", "[fonts]\r\nface=song\r\n");
    machine_.WriteFile("C:\\work\\win.ini", "[fonts]\r\nface=current folder\r\n");
    char previous[win::MAX_PATH];
    // The current folder belongs to the whole process, so it is saved here and set back at the
    // end; tests that run later would otherwise start in C:\work.
    win::GetCurrentDirectoryA(sizeof previous, previous);
    ASSERT_EQ(win::SetCurrentDirectoryA("C:\\work"), win::TRUE);
    char buffer[64];
    DWORD n = win::GetPrivateProfileStringA("fonts", "face", "", buffer, sizeof buffer, "win.ini");
    EXPECT_EQ(std::string(buffer, n), "song");
    n = win::GetPrivateProfileStringA("fonts", "face", "", buffer, sizeof buffer, ".\\win.ini");
    EXPECT_EQ(std::string(buffer, n), "current folder");  // a folder given is taken as given

    // A search for the byte 0x5C would find a backslash inside this character and take the name
    // for one with a folder.
    EXPECT_EQ(win::WritePrivateProfileStringA("new", "k", "v", "\xB1\x5C.ini"), win::TRUE);  // second byte 0x5C
    EXPECT_TRUE(fs::exists(machine_.Host("C:\\Windows\\\xB1\x5C.ini")));
    win::TIniFile ini("inst.ini");
    ini.WriteString("Build", "Version", "6.4");
    // Reading through the full path, in other letter case, shows in which folder the bare name was
    // written.
    EXPECT_EQ(win::TIniFile("C:\\WINDOWS\\inst.ini").ReadString("Build", "Version", ""), "6.4");
    EXPECT_FALSE(fs::exists(machine_.Host("C:\\work\\inst.ini")));
    win::SetCurrentDirectoryA(previous);
}

TEST_F(ProfileTest, IniFileReadsTypedValues) {
    Put("[s]\r\nlong=" + std::string(3000, 'L') +
        "\r\ni1=42\r\ni2=-7\r\ni3=0x1F\r\ni4=$10\r\ni5=abc\r\ni6=99999999999\r\ni7=12abc\r\ni8=\r\n"
        "b0=0\r\nb1=1\r\nb5=5\r\nbx=yes\r\n");
    win::TIniFile ini(kIni);
    // A value of 3000 bytes comes back as its first 2047, which is what a buffer of 2048 holds
    // beside the NUL.
    EXPECT_EQ(ini.ReadString("S", "long", ""), std::string(2047, 'L'));
    EXPECT_EQ(ini.ReadString("s", "missing", "dflt"), "dflt");

    // The default is -1, so that it differs from each valid value here. 0x1F and $10 are both
    // hexadecimal, 31 and 16. Text, a number too large for int, digits followed by letters and an
    // empty value are not read in part: they give the default.
    struct IntCase {
        const char* key;
        int expected;
    } ints[] = {{"i1", 42}, {"i2", -7}, {"i3", 31}, {"i4", 16}, {"i5", -1},
                {"i6", -1}, {"i7", -1}, {"i8", -1}, {"missing", -1}};
    for (const IntCase& c : ints) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(ini.ReadInteger("s", c.key, -1), c.expected);
    }
    // Each key is read with both defaults, since one read could not tell a value from a default
    // that happens to match. Any number other than 0 is true; "yes" is no number and gives back
    // whichever default was passed.
    struct BoolCase {
        const char* key;
        bool whenDefaultFalse;
        bool whenDefaultTrue;
    } bools[] = {{"b0", false, false}, {"b1", true, true}, {"b5", true, true}, {"bx", false, true},
                 {"missing", false, true}};
    for (const BoolCase& c : bools) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(ini.ReadBool("s", c.key, false), c.whenDefaultFalse);
        EXPECT_EQ(ini.ReadBool("s", c.key, true), c.whenDefaultTrue);
    }
}

TEST_F(ProfileTest, IniFileWritesAndErases) {
    win::TIniFile ini(kIni);
    // Put is not used in this test, so the folder has to be made by hand; a write does not create
    // it.
    fs::create_directories(fs::path(Host()).parent_path());
    ini.WriteString("Database", "Server", "127.0.0.1");
    ini.WriteInteger("Database", "Port", 3307);
    ini.WriteBool("Options", "Enabled", true);
    ini.WriteBool("Options", "Hidden", false);
    ini.WriteString("Empty", "gone", "1");
    ini.DeleteKey("empty", "GONE");
    // New sections are added at the end in the order of their first write, and Port joins the
    // section that is already there. Deleting the one key of [Empty] leaves its header behind.
    EXPECT_EQ(Bytes(),
              "[Database]\r\nServer=127.0.0.1\r\nPort=3307\r\n[Options]\r\nEnabled=1\r\nHidden=0\r\n[Empty]\r\n");

    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Database", "Options", "Empty"}));
    EXPECT_EQ(ini.ReadSection("DATABASE"), (std::vector<std::string>{"Server", "Port"}));
    EXPECT_TRUE(ini.SectionExists("database"));
    EXPECT_FALSE(ini.SectionExists("Empty"));  // a section without keys does not count
    EXPECT_FALSE(ini.SectionExists("nowhere"));
    EXPECT_TRUE(ini.ValueExists("Database", "PORT"));
    EXPECT_FALSE(ini.ValueExists("Database", "User"));

    ini.EraseSection("options");
    EXPECT_EQ(Bytes(), "[Database]\r\nServer=127.0.0.1\r\nPort=3307\r\n[Empty]\r\n");

    win::TIniFile nowhere("C:\\nowhere\\config.ini");
    // A write that fails throws, whereas the read of the same missing file just below gives an
    // empty list.
    EXPECT_THROW(nowhere.WriteString("a", "b", "c"), std::runtime_error);
    EXPECT_THROW(nowhere.EraseSection("a"), std::runtime_error);
    EXPECT_TRUE(nowhere.ReadSections().empty());
}

TEST_F(ProfileTest, IniFileListsMoreThanOneBufferOfSections) {
    std::string text;
    std::vector<std::string> expected;
    // The names with their NULs take 90 + 900 + 9900 + 24000 = 34890 bytes. ReadSections is given
    // no size, so it must cope with the length itself; a cut list would lose the last names.
    for (int i = 0; i < 3000; ++i) {
        expected.push_back("section" + std::to_string(i));
        text += "[" + expected.back() + "]\r\nk=v\r\n";
    }
    Put(text);
    EXPECT_EQ(win::TIniFile(kIni).ReadSections(), expected);
}

}  // namespace

#include <gtest/gtest.h>

#include <set>

#include "platform/files.h"
#include "platform/find.h"
#include "support/temp_machine.h"

using namespace win;
using testing_support::TempMachine;

namespace {
// FindFirst already fills rec with the first match, so its name is stored before FindNext is asked
// for more. A failed search gives an empty set, and the order of the matches is lost.
std::set<std::string> List(const std::string& pattern, int attr) {
    std::set<std::string> names;
    TSearchRec rec;
    if (FindFirst(pattern, attr, rec) == 0) {
        do names.insert(rec.Name);
        while (FindNext(rec) == 0);
        FindClose(rec);
    }
    return names;
}
}  // namespace

TEST(Find, AttributeMaskTable) {
    TempMachine m;
    m.WriteFile("C:\\k\\plain.txt", "1");
    m.WriteFile("C:\\k\\hidden.txt", "2");
    m.WriteFile("C:\\k\\system.dll", "3");
    m.WriteFile("C:\\k\\sub\\deep.txt", "4");
    SetFileAttributesA("C:\\k\\hidden.txt", FILE_ATTRIBUTE_HIDDEN);
    SetFileAttributesA("C:\\k\\system.dll", FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY);
    struct Case {
        const char* pattern;
        int attr;
        std::set<std::string> expected;
    } cases[] = {
        {"C:\\k\\*.*", 63, {".", "..", "plain.txt", "hidden.txt", "system.dll", "sub"}},
        {"C:\\k\\*.*", faArchive, {"plain.txt"}},
        {"C:\\k\\*.*", faDirectory, {".", "..", "sub", "plain.txt"}},
        {"C:\\k\\*.*", faHidden | faSysFile, {"plain.txt", "hidden.txt", "system.dll"}},
        {"c:\\K\\*.TXT", 63, {"plain.txt", "hidden.txt"}},
        {"C:\\k\\?lain.*", 63, {"plain.txt"}},
        {"C:\\*.*", 63, {"k", "ProgramData", "Users", "Windows"}},  // a drive root has no "." or ".."
    };
    for (const Case& c : cases) EXPECT_EQ(List(c.pattern, c.attr), c.expected) << c.pattern << " " << c.attr;
}

TEST(Find, ErrorsAndRawCalls) {
    TempMachine m;
    TSearchRec rec;
    EXPECT_EQ(FindFirst("C:\\missing\\*.*", 63, rec), static_cast<int>(ERROR_PATH_NOT_FOUND));
    ForceDirectories("C:\\empty");
    EXPECT_EQ(FindFirst("C:\\empty\\*.txt", 63, rec), static_cast<int>(ERROR_FILE_NOT_FOUND));

    m.WriteFile("C:\\one\\中文名.txt", std::string(5000, 'x'));
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA("C:\\one\\*", &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(data.cFileName, ".");
    // The first step gives ".." and the second the file, so data is checked after both.
    ASSERT_TRUE(FindNextFileA(h, &data));
    ASSERT_TRUE(FindNextFileA(h, &data));
    EXPECT_EQ(std::string(data.cFileName), "中文名.txt");  // GBK, like every ANSI call
    EXPECT_EQ(data.nFileSizeLow, 5000u);
    EXPECT_FALSE(FindNextFileA(h, &data));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(h));
}

TEST(Find, PatternMatchingTable) {
    // "*.*" and "*." also match names without a dot, as on Windows. "?" takes exactly one
    // character, even a Chinese one of several bytes. In a*c*e the last letter must still be
    // found, so abcd fails.
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.*", "noext", true},   {"*.*", ".", true},      {"*.txt", "A.TXT", true}, {"*.txt", "a.txt.bak", false},
        {"a?c", "abc", true},     {"a?c", "ac", false},    {"*", "", true},          {"*.", "noext", true},
        {"备?.txt", "备份.txt", true}, {"*b*", "abc", true}, {"a*c*e", "abcde", true}, {"a*c*e", "abcd", false},
    };
    for (const Case& c : cases) EXPECT_EQ(MatchesPattern(c.pattern, c.name), c.match) << c.pattern << " ~ " << c.name;
}

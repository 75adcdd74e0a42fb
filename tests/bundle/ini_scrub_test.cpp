// Passwords out of INI text: one table of lines in and lines out.
#include <gtest/gtest.h>

#include <string>

#include "support_bundle/ini_scrub.h"

namespace {

struct ScrubCase {
    const char* in;
    const char* out;
};

const ScrubCase kCases[] = {
    // The connection settings as the installer writes them: only the password goes.
    {"[Database]\r\nServer=6B0EA4CF\r\nUser=2853F995\r\nPw=6D0EA4D5\r\nPort=3306\r\n",
     "[Database]\r\nServer=6B0EA4CF\r\nUser=2853F995\r\nPw=***\r\nPort=3306\r\n"},
    // Every section, spaces and tabs around '=' and after the value kept, LF line ends kept.
    {"[client]\nport=3306\npassword = 7294\n[mysqld]\n  pwd\t=\t7294  \n",
     "[client]\nport=3306\npassword = ***\n[mysqld]\n  pwd\t=\t***  \n"},
    // Letter case and the spellings of a password key.
    {"PASSWORD=a\r\nPasswd=b\r\nPW=c\r\nDbPw=d\r\nftp_pass=e\r\nMySQLPwd=f\r\nssl-key-password=g\r\nRootPassword=h\r\n"
     "Pw2=i\r\n",
     "PASSWORD=***\r\nPasswd=***\r\nPW=***\r\nDbPw=***\r\nftp_pass=***\r\nMySQLPwd=***\r\nssl-key-password=***\r\n"
     "RootPassword=***\r\nPw2=***\r\n"},
    // Keys that merely hold the letters keep their values.
    {"Power=on\r\nUpward=1\r\nBypass=1\r\nPwrMode=2\r\nCompass=3\r\nSpwd=4\r\n",
     "Power=on\r\nUpward=1\r\nBypass=1\r\nPwrMode=2\r\nCompass=3\r\nSpwd=4\r\n"},
    // A commented-out password is a password too; other comments stay as they are.
    {"; password=7294\r\n#pw=7294\r\n;; old: Pwd = 7294\r\n; a note about the port\r\n# pw\r\n",
     "; password=***\r\n#pw=***\r\n;; old: Pwd = ***\r\n; a note about the port\r\n# pw\r\n"},
    // A section named so, an empty value, a key without '=' and a value holding '='.
    {"[password]\r\npassword=\r\npassword\r\nPw=ab=cd\r\n", "[password]\r\npassword=\r\npassword\r\nPw=***\r\n"},
    // The last line without a line end, and a blank line.
    {"a=1\r\n\r\npw=1", "a=1\r\n\r\npw=***"},
    // A Chinese key that means password, and a Chinese value of another key.
    {"密码=7294\r\n名称=诊所\r\n", "密码=***\r\n名称=诊所\r\n"},
};

TEST(IniScrub, LinesInAndOut) {
    for (const ScrubCase& c : kCases) EXPECT_EQ(installer::ScrubPasswords(c.in), c.out) << c.in;
}

TEST(IniScrub, TextWithoutPasswordsIsUnchanged) {
    const std::string text = "\xEF\xBB\xBF[mysqld]\r\nport=3306\r\ndatadir=data\r\n\r\n[client]\r\nport=3306";
    EXPECT_EQ(installer::ScrubPasswords(text), text);
}

}  // namespace

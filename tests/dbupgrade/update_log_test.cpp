#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

#include "dbupgrade/db_error.h"
#include "dbupgrade/update_log.h"
#include "platform/files.h"
#include "support/temp_machine.h"

namespace {

using testing_support::TempMachine;

std::string ReadHost(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct UpdateLogTest : ::testing::Test {
    TempMachine machine;
    installer::InstallContext context;
    UpdateLogTest() {
        context.PathBoxText = [] { return std::string("C:\\Kanvio"); };
    }
    std::string LogFile() const { return machine.Host("C:\\Kanvio\\custom\\updatelog.log"); }
};

// Stamp, blank, the message unchanged, CR LF.
void ExpectLine(const std::string& line, const std::string& message) {
    ASSERT_GE(line.size(), 20u);
    const std::string stamp = line.substr(0, 20);
    int y, mo, d, h, mi, s;
    char blank;
    ASSERT_EQ(std::sscanf(stamp.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &blank), 7) << stamp;
    EXPECT_EQ(blank, ' ');
    EXPECT_EQ(line.substr(20), message);
}

TEST_F(UpdateLogTest, CreatesFolderAndAppendsLinesInOrder) {
    dbupgrade::WriteUpdateLog(context, "first");
    std::string text = ReadHost(LogFile());
    ASSERT_EQ(text.size() >= 2 ? text.substr(text.size() - 2) : "", "\r\n");
    ExpectLine(text.substr(0, text.size() - 2), "first");

    // Chinese text goes out as the GBK bytes the caller gave; an empty message leaves the stamp.
    dbupgrade::WriteUpdateLog(context, "成功安装版本： 6.4");
    dbupgrade::WriteUpdateLog(context, "");
    const std::string all = ReadHost(LogFile());
    EXPECT_EQ(all.substr(0, text.size()), text) << "the first line must not change";
    const std::string second = all.substr(text.size(), all.find("\r\n", text.size()) - text.size());
    ExpectLine(second, "\xB3\xC9\xB9\xA6\xB0\xB2\xD7\xB0\xB0\xE6\xB1\xBE\xA3\xBA 6.4");
    const std::string third = all.substr(text.size() + second.size() + 2);
    EXPECT_EQ(third.size(), 22u);
    ExpectLine(third.substr(0, 20), "");
}

TEST_F(UpdateLogTest, ExtendsAFileLeftByAnEarlierInstallation) {
    machine.WriteFile("C:\\Kanvio\\Custom\\UpdateLog.log", "old line\r\nno line end");
    dbupgrade::WriteUpdateLog(context, "a line break\r\ninside");
    const std::string text = ReadHost(machine.Host("C:\\Kanvio\\Custom\\UpdateLog.log"));
    ASSERT_EQ(text.rfind("old line\r\nno line end", 0), 0u);
    const std::string added = text.substr(std::string("old line\r\nno line end").size());
    EXPECT_EQ(added.substr(20), "a line break\r\ninside\r\n");
}

// Sets the C runtime's time zone; null takes the system's again.
void UseTimeZone(const char* zone) {
#ifdef _WIN32
    _putenv_s("TZ", zone != nullptr ? zone : "");
    _tzset();
#else
    if (zone != nullptr)
        setenv("TZ", zone, 1);
    else
        unsetenv("TZ");
    tzset();
#endif
}

TEST(UpdateLogTimeStamp, TwentyFourHourLocalTime) {
    const char* previous = std::getenv("TZ");
    const std::string saved = previous != nullptr ? previous : "";
    UseTimeZone("UTC");
    // 2026-03-05 14:15:09 UTC
    EXPECT_EQ(dbupgrade::UpdateLogTimeStamp(1772720109), "2026-03-05 14:15:09 ");
    EXPECT_EQ(dbupgrade::UpdateLogTimeStamp(1772676909), "2026-03-05 02:15:09 ");
    UseTimeZone(previous != nullptr ? saved.c_str() : nullptr);
}

TEST_F(UpdateLogTest, FailuresAreRaised) {
    // A file where the folder should be: the folder cannot be made, the open fails.
    machine.WriteFile("C:\\Kanvio\\custom", "not a folder");
    EXPECT_THROW(dbupgrade::WriteUpdateLog(context, "x"), dbupgrade::InOutError);
}

TEST_F(UpdateLogTest, AReadOnlyLogKeepsWhatItHeld) {
    if (testing_support::UnderWine())
        GTEST_SKIP() << "Wine keeps the read-only attribute in the file's Unix mode, which root (the test bed's "
                        "user) writes through";
    machine.WriteFile("C:\\Kanvio\\custom\\updatelog.log", "kept\r\n");
    ASSERT_TRUE(win::SetFileAttributesA("C:\\Kanvio\\custom\\updatelog.log", win::FILE_ATTRIBUTE_READONLY));
    EXPECT_THROW(dbupgrade::WriteUpdateLog(context, "x"), dbupgrade::InOutError);
    EXPECT_EQ(ReadHost(machine.Host("C:\\Kanvio\\custom\\updatelog.log")), "kept\r\n");
}

}  // namespace

// The Wine server program's command line for the host's server, from the [mysqld] lines of an
// installation's my.ini.
#include <gtest/gtest.h>

#include <algorithm>

#include "option_translation.h"

namespace {

// Drives as Wine maps them: D: and E: have host folders, Q: has none.
std::optional<std::string> FakeHostPath(const std::string& windowsPath) {
    // A path needs a drive letter, a colon and at least one more character. "D:" alone or a
    // relative name such as "db" has no host form here, so a relative datadir must be joined to
    // the installation folder before this is asked.
    if (windowsPath.size() < 3 || windowsPath[1] != ':') return std::nullopt;
    // The cast matters because std::tolower is undefined for a negative char, which a non-ASCII
    // byte can be.
    char drive = static_cast<char>(std::tolower(static_cast<unsigned char>(windowsPath[0])));
    if (drive != 'd' && drive != 'e') return std::nullopt;
    std::string rest = windowsPath.substr(2);
    std::replace(rest.begin(), rest.end(), '\\', '/');
    // The colon stays in the host folder's name: "D:\\Kanvio" becomes "/host/d:/Kanvio". This is
    // what makes the tmpdir case below meaningful.
    return "/host/" + std::string(1, drive) + ":" + rest;
}

struct Translated {
    std::optional<winedbserver::HostServerCommand> command;
    std::string error;
    bool Has(const std::string& argument) const {
        // Compares whole arguments, and is false when the translation was refused and there is no
        // command.
        return command && std::find(command->arguments.begin(), command->arguments.end(), argument) !=
                              command->arguments.end();
    }
    bool HasArgumentStarting(const std::string& start) const {
        // A prefix test. The two dashes are added here, so callers pass the option's name without
        // them.
        return command && std::any_of(command->arguments.begin(), command->arguments.end(),
                                      [&](const std::string& a) { return a.rfind("--" + start, 0) == 0; });
    }
};

Translated Translate(const std::vector<std::string>& lines) {
    Translated t;
    t.command = winedbserver::TranslateOptions(lines, "D:\\Kanvio\\VelmoraMySQL", "D:\\Kanvio\\VelmoraMySQL\\run",
                                               "clinic", FakeHostPath, &t.error);
    return t;
}

TEST(WineServerOptions, TheRunnersOwnSettingsComeFirstAndNeverTheHostsOptionFiles) {
    Translated t = Translate({"port=3307", "character-set-server=gbk"});
    ASSERT_TRUE(t.command) << t.error;
    // MySQL and MariaDB programs accept --no-defaults only as their first argument, so its place
    // is checked and not just its presence.
    EXPECT_EQ(t.command->arguments.front(), "--no-defaults");
    EXPECT_EQ(t.command->port, 3307);
    EXPECT_TRUE(t.Has("--port=3307"));
    EXPECT_TRUE(t.Has("--bind-address=127.0.0.1"));
    EXPECT_TRUE(t.Has("--user=clinic"));
    EXPECT_TRUE(t.Has("--datadir=/host/d:/Kanvio/VelmoraMySQL/data"));
    EXPECT_TRUE(t.Has("--pid-file=/host/d:/Kanvio/VelmoraMySQL/run/mysqld.pid"));
    EXPECT_EQ(t.command->pidFile, "/host/d:/Kanvio/VelmoraMySQL/run/mysqld.pid");
    // A colon in tmpdir separates a list for the server: the host's own temporary folder.
    EXPECT_TRUE(t.Has("--tmpdir=/tmp"));
    EXPECT_TRUE(t.Has("--character-set-server=gbk"));
}

TEST(WineServerOptions, LinesOfMyIni) {
    struct Case {
        const char* line;
        const char* expected;  // the argument it becomes, or nullptr: left out
        const char* option;    // for left-out lines: how an argument made from it would start
    } cases[] = {
        {"datadir=db", "--datadir=/host/d:/Kanvio/VelmoraMySQL/db", nullptr},
        {"datadir=\"E:\\clinic data\"", "--datadir=/host/e:/clinic data", nullptr},
        {"innodb_data_home_dir=ibdata", "--innodb-data-home-dir=/host/d:/Kanvio/VelmoraMySQL/ibdata", nullptr},
        {"max_connections = 50", "--max-connections=50", nullptr},
        {"skip-name-resolve", "--skip-name-resolve", nullptr},
        {"basedir=D:\\Kanvio\\VelmoraMySQL", nullptr, "basedir"},
        {"socket=mysql.sock", nullptr, "socket=mysql"},
        {"enable-named-pipe", nullptr, "enable-named-pipe"},
        {"tmpdir=D:\\Temp", nullptr, "tmpdir=/host"},
        {"user=mysql", nullptr, "user=mysql"},
        {"# port=1", "--port=3306", nullptr},
    };
    for (const Case& c : cases) {
        // Each line is translated alone, so what else is in the command comes from the runner.
        // That is why the commented-out port line is expected to give 3306.
        Translated t = Translate({c.line});
        ASSERT_TRUE(t.command) << c.line << ": " << t.error;
        if (c.expected) {
            EXPECT_TRUE(t.Has(c.expected)) << c.line;
        } else {
            // Some prefixes reach into the value because the runner passes the same option itself:
            // --tmpdir=/tmp and --user=clinic are right, while tmpdir=/host or user=mysql would
            // come from the line.
            EXPECT_FALSE(t.HasArgumentStarting(c.option)) << c.line;
        }
    }
}

TEST(WineServerOptions, RefusesWhatHasNoHostForm) {
    // 70000 is above 65535, the highest port; Q: is a drive for which FakeHostPath has no folder.
    for (const char* line : {"port=abc", "port=70000", "port=", "datadir=Q:\\data"}) {
        Translated t = Translate({line});
        EXPECT_FALSE(t.command) << line;
        EXPECT_FALSE(t.error.empty()) << line;
    }
}

}  // namespace

/*
 * Runs the built winroot program as a child process against a temporary machine root and checks
 * its exit code, both its output streams and what it leaves behind. Winroot does the fork and exec
 * with the output sent to files, and the fixture's Tool calls it with the fixture's own root.
 * Results are looked at from two sides: the text the tool printed, and the state the test process
 * reads through the win:: functions. The runs of one test share a machine, so their order matters:
 * later queries and deletes expect what earlier runs left.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/registry.h"
#include "support/temp_machine.h"

namespace fs = std::filesystem;

namespace {

// Output of the tool is UTF-8 whatever this file's execution character set.
std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// The code stays -1 when the tool could not be started by fork or was ended by a signal, so it
// can't be mistaken for an exit status, which is 0 to 255.
struct ToolRun {
    int code = -1;
    std::string out;
    std::string err;
};

// Gives an empty string for a file that cannot be opened. A run that never created its output
// files therefore looks like one that printed nothing, and the exit code tells them apart.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the built winroot with KANVIO_MACHINE_ROOT set to root.
ToolRun Winroot(const std::string& root, const std::vector<std::string>& args) {
    const std::string exe = testing_support::BuildDir() + "/tools/winroot/winroot";
    // Output goes to files and not to pipes, so a tool that prints much cannot block on a full
    // pipe while the parent sits in waitpid. The folder lives as long as this call, so both files
    // are read before it returns.
    testing_support::TempDir io;
    const std::string outFile = io.path() + "/out", errFile = io.path() + "/err";
    pid_t pid = fork();
    if (pid == 0) {
        // Set after the fork, so the variable changes in the child only and the test process keeps
        // its own environment.
        setenv("KANVIO_MACHINE_ROOT", root.c_str(), 1);
        int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The child leaves with _exit, which skips the exit handlers and stream buffers copied
        // from the test process; exit would run and flush them a second time. 126 means the
        // redirection failed.
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
        int in = open("/dev/null", O_RDONLY);
        if (in >= 0) dup2(in, 0);
        // execv wants pointers to non-const char but does not write through them. They point into
        // exe and args, which outlive the call, and the list must end with a null pointer.
        std::vector<char*> argv{const_cast<char*>(exe.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        // Reached only when execv failed, for example because the tool was not built; 127 is what
        // a shell reports for a command it cannot find.
        _exit(127);
    }
    ToolRun run;
    int status = 0;
    // WEXITSTATUS means something only after a normal exit, hence the WIFEXITED test before it.
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.code = WEXITSTATUS(status);
    run.out = ReadAll(outFile);
    run.err = ReadAll(errFile);
    return run;
}

class WinrootTest : public ::testing::Test {
protected:
    ToolRun Tool(const std::vector<std::string>& args) { return Winroot(machine_.root(), args); }
    testing_support::TempMachine machine_;
};

TEST_F(WinrootTest, InitLaysOutAMachineRootAndSaysWhere) {
    testing_support::TempDir dir;
    struct Case {
        std::vector<std::string> args;
        std::string root;
    };
    // Tool sets KANVIO_MACHINE_ROOT in every case, so the first two also show that a folder
    // argument and --root win over the variable.
    const Case cases[] = {
        {{"init", dir.path() + "/given"}, dir.path() + "/given"},
        {{"--root", dir.path() + "/option", "init"}, dir.path() + "/option"},
        {{"init"}, machine_.root()},  // from KANVIO_MACHINE_ROOT
    };
    for (const Case& c : cases) {
        ToolRun run = Tool(c.args);
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.out, "Machine root ready at " + c.root + "\n");
        for (const char* part : {"registry", "drive_c", "drives.conf"})
            EXPECT_TRUE(fs::exists(c.root + "/" + part)) << c.root << " " << part;
    }
}

TEST_F(WinrootTest, DrivesAreAddedListedAndRemoved) {
    testing_support::TempDir media;
    // The drive letter is given in lower case and the folder as a relative name; below, the drive
    // is found as D with its folder under the machine root. 3221225472 is 3 GiB, more than a
    // signed 32-bit number holds.
    ToolRun run = Tool({"drive", "d:", "fixed", "drive_d", "--free", "3221225472"});
    ASSERT_EQ(run.code, 0) << run.err;
    run = Tool({"drive", "E:", "cdrom", media.path()});
    ASSERT_EQ(run.code, 0) << run.err;

    // FindDrive runs in the test process, so it can see the drive only if the tool stored it on
    // the machine and not just in its own memory.
    std::optional<win::machine::Drive> d = win::machine::FindDrive('D');
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->type, win::DRIVE_FIXED);
    EXPECT_EQ(d->freeBytes, 3221225472ull);
    EXPECT_EQ(d->hostPath, machine_.root() + "/drive_d");
    ASSERT_TRUE(win::machine::FindDrive('E').has_value());
    EXPECT_EQ(win::machine::FindDrive('E')->type, win::DRIVE_CDROM);

    run = Tool({"drives"});
    ASSERT_EQ(run.code, 0);
    // Rows are picked by their drive letter, so further drives in the list and the order of the
    // rows do not matter.
    std::istringstream lines(run.out);
    std::string line, dLine, eLine;
    while (std::getline(lines, line)) {
        if (line.rfind("D:", 0) == 0) dLine = line;
        if (line.rfind("E:", 0) == 0) eLine = line;
    }
    EXPECT_NE(dLine.find(" fixed "), std::string::npos) << dLine;
    // The blank before the number and the two after it pin the whole column: a longer number that
    // merely ends in these digits would not match.
    EXPECT_NE(dLine.find(" 3221225472  " + machine_.root() + "/drive_d"), std::string::npos) << dLine;
    EXPECT_NE(eLine.find(" cdrom "), std::string::npos) << eLine;
    EXPECT_NE(eLine.find(media.path()), std::string::npos) << eLine;

    run = Tool({"drive", "D:", "--remove"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_FALSE(win::machine::FindDrive('D').has_value());

    // The first entry repeats the removal that has just succeeded, so it has to run after it. The
    // last one gives no drive at all.
    const std::vector<std::string> refused[] = {
        {"drive", "D:", "--remove"},                          // no such drive any more
        {"drive", "Z:", "fixed", "x"},                        // the host root
        {"drive", "D:", "floppy", "x"},                       // unknown type
        {"drive", "D:", "fixed", "x", "--free", "plenty"},    // not a number
        {"drive", "DD:", "fixed", "x"},
        {"drive"},
    };
    // A refusal has two marks a script can rely on: exit code 1, and an error stream that begins
    // with "ERROR: ".
    for (const auto& args : refused) {
        run = Tool(args);
        EXPECT_EQ(run.code, 1) << args[args.size() - 1];
        EXPECT_EQ(run.err.rfind("ERROR: ", 0), 0u) << run.err;
    }
}

TEST_F(WinrootTest, RegAddQueryAndDeleteSpeakLikeRegExe) {
    // The key is given with the short root name, while the tool prints the long one; the expected
    // texts below are therefore built from full.
    const std::string key = U8(u8"HKLM\\SOFTWARE\\Velmora软件\\Kanvio\\InstDir");
    const std::string full = U8(u8"HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmora软件\\Kanvio\\InstDir");
    const std::string ok = "The operation completed successfully.\n";
    // The values are added in the order in which the queries expect them listed. Without /t the
    // type is REG_SZ, type names may be in lower case, and "a\\0乙" is the tool's notation for a
    // list of two strings, a backslash and a zero between them.
    const std::vector<std::string> adds[] = {
        {"reg", "add", key, "/v", "rootdir", "/d", "D:\\Kanvio\\", "/f"},
        {"reg", "add", key, "/v", "Count", "/t", "REG_DWORD", "/d", "0x0A"},
        {"reg", "add", key, "/v", "List", "/t", "reg_multi_sz", "/d", U8(u8"a\\0乙")},
        {"reg", "add", key, "/ve", "/d", U8(u8"默认")},
        {"reg", "add", key, "/v", "Bin", "/t", "REG_BINARY", "/d", "00ff"},
        {"reg", "add", key + "\\Sub"},
        {"reg", "add", "HKEY_CURRENT_USER\\Software\\Kanvio", "/v", "Theme", "/d", "blue"},
    };
    for (const auto& args : adds) {
        ToolRun run = Tool(args);
        EXPECT_EQ(run.code, 0) << args.back() << run.err;
        EXPECT_EQ(run.out, ok);
    }

    // What the tool wrote is GBK in the registry.
    win::ScopedKey opened;
    // The same key as above, this time as a plain literal in this file's execution character set.
    // It opens only if the tool converted its UTF-8 argument before writing.
    ASSERT_EQ(win::RegOpenKeyExA(win::HKEY_LOCAL_MACHINE, "SOFTWARE\\Velmora软件\\Kanvio\\InstDir", 0, win::KEY_READ,
                                 opened.put()),
              win::ERROR_SUCCESS);
    char text[32] = {};
    win::DWORD size = sizeof text, type = 0;
    ASSERT_EQ(win::RegQueryValueExA(opened.get(), nullptr, nullptr, &type, reinterpret_cast<win::BYTE*>(text), &size),
              win::ERROR_SUCCESS);
    // sizeof counts the literal's terminating zero, so the stored data must include it too: two
    // characters of two bytes each in GBK, and one zero byte, make 5.
    EXPECT_EQ(std::string(text, size), std::string("默认", sizeof "默认"));
    EXPECT_EQ(win::RegQueryValueExA(win::HKEY_CURRENT_USER, "Theme", nullptr, nullptr, nullptr, nullptr),
              win::ERROR_FILE_NOT_FOUND);  // it went to the subkey, not the root

    struct Query {
        std::vector<std::string> args;
        std::string out;
    };
    // The expected texts hold the listing rules: a key's name and values come first, then a blank
    // line, then its direct subkeys by name. With /s the subkeys are listed with their own values,
    // and Sub shows an empty default value because it was added without any. Numbers print as
    // lower-case hex without leading zeros (0x0A as 0xa), bytes as upper-case pairs. The "End of
    // search" line is expected when /v and /s come together.
    const Query queries[] = {
        {{"reg", "query", key},
         "\n" + full + "\n" +
             "    rootdir    REG_SZ    D:\\Kanvio\\\n"
             "    Count    REG_DWORD    0xa\n" +
             U8(u8"    List    REG_MULTI_SZ    a\\0乙\n") + U8(u8"    (Default)    REG_SZ    默认\n") +
             "    Bin    REG_BINARY    00FF\n"
             "\n" +
             full + "\\Sub\n"},
        {{"reg", "QUERY", key, "/v", "COUNT"}, "\n" + full + "\n    COUNT    REG_DWORD    0xa\n\n"},  // named as asked
        {{"reg", "query", U8(u8"hkey_local_machine\\software\\Velmora软件"), "/s"},
         U8(u8"\nHKEY_LOCAL_MACHINE\\software\\Velmora软件\n\n"
            u8"HKEY_LOCAL_MACHINE\\software\\Velmora软件\\Kanvio\n\n"
            u8"HKEY_LOCAL_MACHINE\\software\\Velmora软件\\Kanvio\\InstDir\n"
            u8"    rootdir    REG_SZ    D:\\Kanvio\\\n"
            u8"    Count    REG_DWORD    0xa\n"
            u8"    List    REG_MULTI_SZ    a\\0乙\n"
            u8"    (Default)    REG_SZ    默认\n"
            u8"    Bin    REG_BINARY    00FF\n\n"
            u8"HKEY_LOCAL_MACHINE\\software\\Velmora软件\\Kanvio\\InstDir\\Sub\n"
            u8"    (Default)    REG_SZ    \n\n")},
        {{"reg", "query", "HKLM\\SOFTWARE", "/v", "rootdir", "/s"},
         "\n" + full + "\n    rootdir    REG_SZ    D:\\Kanvio\\\n\nEnd of search: 1 match(es) found.\n"},
        {{"reg", "query", "HKCU\\Software\\Kanvio", "/v", "Color"}, ""},  // not found
    };
    for (const Query& q : queries) {
        ToolRun run = Tool(q.args);
        EXPECT_EQ(run.out, q.out) << q.args[2];
        // An empty expected output stands for a query that finds nothing, which has to end with 1.
        EXPECT_EQ(run.code, q.out.empty() ? 1 : 0) << q.args[2];
    }

    const std::string notFound = "ERROR: The system was unable to find the specified registry key or value.\n";
    ToolRun run = Tool({"reg", "delete", key, "/v", "Count", "/f"});
    EXPECT_EQ(run.out, ok);
    run = Tool({"reg", "query", key, "/v", "Count"});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, notFound);
    // /va takes the key's values and leaves its subkeys, so the next query prints just the line
    // for Sub, without the key's own name.
    run = Tool({"reg", "delete", key, "/va"});
    EXPECT_EQ(run.out, ok);
    run = Tool({"reg", "query", key});
    EXPECT_EQ(run.out, "\n" + full + "\\Sub\n");
    // This removes a key two levels above InstDir, so the query and the delete after it must both
    // find nothing.
    run = Tool({"reg", "delete", U8(u8"HKLM\\SOFTWARE\\Velmora软件")});  // the key and all below it
    EXPECT_EQ(run.out, ok);
    run = Tool({"reg", "query", key});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, notFound);
    run = Tool({"reg", "delete", key});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, notFound);

    // In order: an unknown root, a root as the target of a delete, text for a number, an unknown
    // type, /v without a name, /v together with /ve, and an unknown verb. The first two fields of
    // args after "reg" are used in the message, so each entry needs at least three.
    const std::vector<std::string> refused[] = {
        {"reg", "query", "HKXX\\Software"},
        {"reg", "delete", "HKLM"},
        {"reg", "add", "HKCU\\Software\\X", "/v", "n", "/t", "REG_DWORD", "/d", "ten"},
        {"reg", "add", "HKCU\\Software\\X", "/v", "n", "/t", "REG_TEXT"},
        {"reg", "add", "HKCU\\Software\\X", "/v"},
        {"reg", "query", "HKCU\\Software", "/v", "a", "/ve"},
        {"reg", "rename", "HKCU\\Software"},
    };
    for (const auto& args : refused) {
        run = Tool(args);
        EXPECT_EQ(run.code, 1) << args[1] << " " << args[2];
        EXPECT_EQ(run.err.rfind("ERROR: ", 0), 0u) << run.err;
        EXPECT_EQ(run.out, "");
    }
    EXPECT_NE(win::RegOpenKeyExA(win::HKEY_CURRENT_USER, "Software\\X", 0, win::KEY_READ, opened.put()),
              win::ERROR_SUCCESS);  // a refused add creates nothing
}

// Corners where reg.exe has its own ways; each step runs on what the steps before it left.
TEST_F(WinrootTest, RegKeepsRegExeCorners) {
    const std::string ok = "The operation completed successfully.\n";
    const std::string invalidKey = "ERROR: Invalid key name.\nType \"winroot reg /?\" for usage.\n";
    // One call of the tool and everything it must answer. Output and exit code are compared
    // exactly; the error text may be given loosely.
    struct Step {
        std::vector<std::string> args;
        int code;
        std::string out;  // stdout
        std::string err;  // stderr; "*" when only its start "ERROR: " matters
    };
    // The steps form one story and cannot be reordered: N gets its values before it is queried,
    // and its subkey before /va empties it. For the odd digit counts, DeAdBeEf0DD has 11 digits
    // and is stored as the six bytes 0D EA DB EE F0 DD, while a single f becomes 0F. The refused
    // add of "n" is checked later by a query that must not find it.
    const Step steps[] = {
        // add without /v, /ve, /t, /d gives the key an empty default value, also over an old one
        {{"reg", "add", "HKCU\\Software\\T", "/ve", "/d", "old"}, 0, ok, ""},
        {{"reg", "add", "HKCU\\Software\\T", "/f"}, 0, ok, ""},
        {{"reg", "query", "HKCU\\Software\\T", "/ve"}, 0,
         "\nHKEY_CURRENT_USER\\Software\\T\n    (Default)    REG_SZ    \n\n", ""},
        // a value name does not make a default value; asking for the missing one is no error
        {{"reg", "add", "HKCU\\Software\\N", "/v", "Name", "/d", "v", "/f"}, 0, ok, ""},
        {{"reg", "query", "HKCU\\Software\\N", "/ve"}, 0,
         "\nHKEY_CURRENT_USER\\Software\\N\n    (Default)    REG_SZ    (value not set)\n\n", ""},
        {{"reg", "query", "HKCU\\Software\\N"}, 0, "\nHKEY_CURRENT_USER\\Software\\N\n    Name    REG_SZ    v\n\n", ""},
        // an odd count of hex digits gets a leading zero nibble
        {{"reg", "add", "HKCU\\Software\\N", "/v", "Bin", "/t", "REG_BINARY", "/d", "DeAdBeEf0DD", "/f"}, 0, ok, ""},
        {{"reg", "add", "HKCU\\Software\\N", "/v", "One", "/t", "REG_BINARY", "/d", "f", "/f"}, 0, ok, ""},
        {{"reg", "query", "HKCU\\Software\\N", "/v", "Bin"}, 0,
         "\nHKEY_CURRENT_USER\\Software\\N\n    Bin    REG_BINARY    0DEADBEEF0DD\n\n", ""},
        {{"reg", "query", "HKCU\\Software\\N", "/v", "One"}, 0,
         "\nHKEY_CURRENT_USER\\Software\\N\n    One    REG_BINARY    0F\n\n", ""},
        {{"reg", "add", "HKCU\\Software\\N", "/v", "Bad", "/t", "REG_BINARY", "/d", "0xf", "/f"}, 1, "", "*"},
        // a REG_DWORD needs its /d; a REG_QWORD without one is 0
        {{"reg", "add", "HKCU\\Software\\N", "/v", "n", "/t", "REG_DWORD", "/f"}, 1, "", "*"},
        {{"reg", "add", "HKCU\\Software\\N", "/ve", "/t", "REG_DWORD", "/f"}, 1, "", "*"},
        {{"reg", "add", "HKCU\\Software\\N", "/t", "REG_QWORD", "/f"}, 0, ok, ""},
        {{"reg", "query", "HKCU\\Software\\N", "/ve"}, 0,
         "\nHKEY_CURRENT_USER\\Software\\N\n    (Default)    REG_QWORD    0x0\n\n", ""},
        {{"reg", "query", "HKCU\\Software\\N", "/v", "n"}, 1, "", "*"},
        // a root with a backslash alone, and a doubled trailing backslash, are no keys
        {{"reg", "add", "HKCU\\", "/v", "Value1", "/d", "foo", "/f"}, 1, "", invalidKey},
        {{"reg", "add", "HKEY_CURRENT_USER\\", "/v", "Value2", "/d", "bar", "/f"}, 1, "", invalidKey},
        {{"reg", "query", "HKCU\\"}, 1, "", invalidKey},
        {{"reg", "add", "HKCU\\Software\\D\\\\", "/f"}, 1, "", invalidKey},
        {{"reg", "query", "HKCU\\Software\\N\\\\"}, 1, "", invalidKey},
        {{"reg", "query", "HKCU\\Software\\N\\", "/v", "Name"}, 0,  // one trailing backslash is fine
         "\nHKEY_CURRENT_USER\\Software\\N\n    Name    REG_SZ    v\n\n", ""},
        // a key left with subkeys only lists the subkeys
        {{"reg", "add", "HKCU\\Software\\N\\Sub", "/v", "x", "/d", "1", "/f"}, 0, ok, ""},
        {{"reg", "delete", "HKCU\\Software\\N", "/va", "/f"}, 0, ok, ""},
        {{"reg", "query", "HKCU\\Software\\N"}, 0, "\nHKEY_CURRENT_USER\\Software\\N\\Sub\n", ""},
    };
    for (const Step& step : steps) {
        // The whole command goes into the trace, since the steps share the same checks and a
        // failure would not otherwise say which one it was.
        std::string command;
        for (const std::string& a : step.args) command += a + " ";
        SCOPED_TRACE(command);
        ToolRun run = Tool(step.args);
        EXPECT_EQ(run.code, step.code);
        EXPECT_EQ(run.out, step.out);
        if (step.err == "*") {
            EXPECT_EQ(run.err.rfind("ERROR: ", 0), 0u) << run.err;
        } else {
            EXPECT_EQ(run.err, step.err);
        }
    }
    // Refused keys made nothing: no value on the root, no key "D".
    EXPECT_EQ(win::RegQueryValueExA(win::HKEY_CURRENT_USER, "Value1", nullptr, nullptr, nullptr, nullptr),
              win::ERROR_FILE_NOT_FOUND);
    // The doubled backslash in the refused add of "Software\\D\\\\" must not be quietly trimmed to
    // a valid key, which would leave D behind.
    win::ScopedKey opened;
    EXPECT_EQ(win::RegOpenKeyExA(win::HKEY_CURRENT_USER, "Software\\D", 0, win::KEY_READ, opened.put()),
              win::ERROR_FILE_NOT_FOUND);
}

}  // namespace

// A damaged hive is not a missing service: sc says what is wrong, as OpenService reports it.
TEST_F(WinrootTest, ScOnADamagedHiveReportsTheDamage) {
    // The damage is a key line without its closing bracket followed by text that is no value. The
    // stream is a temporary, so the file is written and closed at the end of this statement,
    // before the tool reads it.
    std::ofstream(machine_.root() + "/registry/HKLM.reg", std::ios::binary | std::ios::trunc)
        << "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SYSTEM\ngarbage\n";
    for (const char* verb : {"query", "start", "stop", "delete"}) {
        ToolRun run = Tool({"sc", verb, "Kanvio"});
        // A host exit status keeps the low 8 bits: 1015 is 3 * 256 + 247, so the tool ends with
        // 247.
        EXPECT_EQ(run.code, 1015 & 0xFF) << verb;  // the error code, as far as a host exit status holds it
        EXPECT_NE(run.out.find("FAILED 1015:"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("The registry is corrupted."), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("does not exist"), std::string::npos) << run.out;
    }
    // A second, undamaged machine gives the contrast: there the service really is missing. The
    // temporary machine lives until the end of this statement, so its root exists while the tool
    // runs. 1060 is 4 * 256 + 36, so the status is 36.
    ToolRun missing = Winroot(testing_support::TempMachine().root(), {"sc", "query", "Kanvio"});
    EXPECT_EQ(missing.code, 1060 & 0xFF);
    EXPECT_NE(missing.out.find("FAILED 1060:"), std::string::npos) << missing.out;
}

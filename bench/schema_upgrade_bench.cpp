// Applies the same numbered scripts to a fresh product database on one server: through the
// installer's upgrade runner (guard query, script and record row in one transaction per script)
// and by piping statements to the mariadb command-line client, three ways: the scripts alone,
// each script followed by its record row (the fair peer), and each of those pairs in one
// transaction. Prints the times and the runner's ratios to them.
//
//   schema-upgrade-bench <work folder> [script count]
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "common/build_settings.h"
#include "dbhost/mariadb_host.h"
#include "dbupgrade/db_upgrade.h"
#include "dbupgrade/mysql_query.h"
#include "jetwriter/script_store.h"
#include "jetwriter/text_codec.h"
#include "platform/machine.h"

namespace fs = std::filesystem;

namespace {

// Stands in for the installer window while the runner works. Status and progress are dropped so
// that drawing costs no time, confirmations are answered no, and error messages go to standard
// error, where the reason for a failed script stays visible.
class SilentUi : public installer::UserInterface {
public:
    void ShowStatus(const std::string&) override {}
    void SetProgress(double) override {}
    void ShowProgressBar() override {}
    void ShowErrMsg(const std::string& message) override { std::cerr << "dialog: " << message << "\n"; }
    bool ShowConfirmMsg(const std::string&) override { return false; }
    bool ShowConfirmYesNoMsg(const std::string&) override { return false; }
    void ProcessMessages() override {}
};

// Mixed scripts as a product's history has them: tables, columns and indexes added, rows
// inserted and changed.
std::vector<std::string> MakeScripts(int count) {
    std::vector<std::string> scripts;
    // Counts the tables created so far, so `t` names the newest one. Because i starts at 1, script
    // 1 creates `t1` before anything refers to it. Scripts 2 to 8 work on `t1`, script 9 creates
    // `t2`, and 1000 scripts make 125 tables.
    int tables = 0;
    for (int i = 1; i <= count; ++i) {
        const std::string n = std::to_string(i);
        const std::string t = "`t" + std::to_string(tables) + "`";
        switch (i % 8) {
            case 1:
                ++tables;
                // The name is built again here because `t` was computed before the increment and
                // still names the previous table.
                scripts.push_back("CREATE TABLE `t" + std::to_string(tables) +
                                  "` (id int auto_increment primary key, name varchar(40), amount int default 0)");
                break;
            // The script number in the column name, and in the index name below, keeps names
            // unique within a table. This script ends in a semicolon and the others don't, so
            // RunClient has to cope with both forms.
            case 2: scripts.push_back("ALTER TABLE " + t + " ADD COLUMN `c" + n + "` varchar(20);"); break;
            case 3: scripts.push_back("ALTER TABLE " + t + " ADD INDEX `i" + n + "` (`name`)"); break;
            // Scripts 4 and 5 of each group of eight have inserted two rows by now, so with the
            // server's default numbering the condition matches ids 1 and 2.
            case 6: scripts.push_back("UPDATE " + t + " SET amount = amount + 1 WHERE id < 3"); break;
            default:
                scripts.push_back("INSERT INTO " + t + " (name, amount) VALUES ('病历 " + n + "', " + n + ")");
                break;
        }
    }
    return scripts;
}

// Monotonic seconds (<chrono> cannot be compiled with the GBK execution character set).
double Now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Runs one statement through a query object of its own, so no state carries over between
// statements.
void Admin(dbupgrade::MySqlConnection& connection, const std::string& sql) {
    dbupgrade::MySqlQuery query;
    query.SetConnection(&connection);
    query.SetSql(sql);
    query.Execute();
}

// Has to run before each measured run: without it the second run's first script would fail because
// `t1` already exists, and the record table would still hold the earlier run's rows.
void FreshDatabase(dbupgrade::MySqlConnection& admin) {
    Admin(admin, "drop database if exists Kanvio");
    Admin(admin, "create database Kanvio character set gbk");
    // The table name carries the database name because the admin connection is opened without
    // choosing a database.
    Admin(admin, "create table Kanvio.sys_updatescript (id int auto_increment primary key, serial_num int, "
                 "s_guid varchar(64), s_content mediumtext, s_dec varchar(255))");
}

// How the mariadb client is fed the scripts: alone, each followed by the record row that every
// migration runner writes, or each with its record row in one transaction.
enum class Peer { ScriptsOnly, WithRecord, WithRecordInTransaction };

// A text as an SQL string literal of the generated scripts (GBK without 0x5C trail bytes).
std::string Literal(const std::string& text) {
    // Puts a backslash before each backslash and quote, so a script that holds literals of its own
    // can be stored as one value: it's becomes 'it\'s'.
    std::string out = "'";
    for (char c : text) {
        if (c == '\\' || c == '\'') out += '\\';
        out += c;
    }
    return out + "'";
}

// Returns the wall time of one client process working through all scripts, with its start-up and
// connection included. The option file and the input are written before the clock starts. Throws
// when the client cannot be started or ends with an error.
double RunClient(const std::string& work, int port, const std::vector<std::string>& scripts, Peer peer) {
    const std::string options = work + "/client.cnf";
    {
        // The inner block closes the stream, so the whole file is on disk before the client opens
        // it.
        std::ofstream out(options);
        out << "[client]\nhost=127.0.0.1\nport=" << port << "\nuser=root\npassword="
            << dbhost::QuoteOptionValue(settings::kDbPassword) << "\ndefault-character-set=gbk\n";
    }
    // The file holds the root password, so access is narrowed to the owner.
    fs::permissions(options, fs::perms::owner_read | fs::perms::owner_write);
    const std::string input = work + "/scripts.sql";
    {
        std::ofstream out(input, std::ios::binary);
        for (std::size_t i = 0; i < scripts.size(); ++i) {
            std::string script = scripts[i];
            // The client splits its input at semicolons; without one, a script would run together
            // with the statement after it. back() needs a non-empty script, which MakeScripts
            // provides.
            if (script.back() != ';') script += ';';
            if (peer == Peer::WithRecordInTransaction) out << "start transaction;\n";
            out << script << "\n";
            if (peer != Peer::ScriptsOnly)
                out << "insert into sys_updatescript (s_guid, serial_num, s_content, s_dec) values ("
                    << Literal("{" + std::to_string(i + 1) + "}") << ", " << i + 1 << ", " << Literal(scripts[i])
                    << ", 'bench');\n";
            if (peer == Peer::WithRecordInTransaction) out << "commit;\n";
        }
    }
    const double start = Now();
    const pid_t pid = fork();
    if (pid == 0) {
        // The scripts become the child's standard input, which stays open across the exec.
        std::freopen(input.c_str(), "rb", stdin);
        const std::string defaults = "--defaults-file=" + options;
        // The client accepts --defaults-file only as its first option, so it has to stay ahead of
        // the others.
        execlp("mariadb", "mariadb", defaults.c_str(), "--batch", "--silent", "Kanvio", static_cast<char*>(nullptr));
        // Reached when the exec fails. _exit skips the cleanup and stream flushing inherited from
        // the parent, and the parent turns the code 127 into an exception.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double seconds = Now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("the mariadb client failed");
    return seconds;
}

// Builds a small installation for the runner, a my.ini with the server's port and a script store,
// and then times the upgrade. The host folder machine/drive_c/Kanvio is the C:\Kanvio that the
// context reports, so the two have to change together.
double RunRunner(const std::string& work, int port, const std::vector<std::string>& scripts) {
    win::machine::UseRoot(work + "/machine");
    const std::string installDir = work + "/machine/drive_c/Kanvio";
    fs::create_directories(installDir + "/WebScript");
    fs::create_directories(installDir + "/VelmoraMySQL");
    std::ofstream(installDir + "/VelmoraMySQL/my.ini") << "[mysqld]\r\nport=" << port << "\r\n";
    std::vector<jetwriter::ScriptRow> rows;
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        jetwriter::ScriptRow row;
        row.serialNum = static_cast<int>(i + 1);
        // The scripts are GBK text and need the GBK conversion; the guid and description are plain
        // ASCII, for which the UTF-8 one gives the same characters.
        row.content = jetwriter::GbkToUtf16(scripts[i]);
        row.guid = jetwriter::Utf8ToUtf16("{" + std::to_string(i + 1) + "}");
        row.description = jetwriter::Utf8ToUtf16("bench");
        rows.push_back(row);
    }
    jetwriter::WriteScriptStore(installDir + "/WebScript/AccessUpdate.mdb", rows);

    installer::InstallContext context;
    context.FAppName = "Kanvio";
    context.PathBoxText = [] { return std::string("C:\\Kanvio"); };
    SilentUi ui;
    dbupgrade::DbUpgrade upgrade(context, ui);
    // Writing the store is left out of the time, but connecting is counted, since the client's
    // time includes its connection too.
    const double start = Now();
    if (!upgrade.OpenConnections()) throw std::runtime_error("the runner could not connect");
    if (!upgrade.RunSchemaUpgrade()) throw std::runtime_error("a script failed in the runner");
    return Now() - start;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: schema-upgrade-bench <work folder> [script count]\n";
        return 2;
    }
    // Made absolute because the path ends up in option files and is handed to other processes.
    const std::string work = fs::absolute(argv[1]).string();
    const int count = argc > 2 ? std::stoi(argv[2]) : 1000;
    fs::create_directories(work);

    std::string error;
    const std::string data = work + "/data";
    // A data folder from an earlier run in the same work folder is used again, which skips the
    // slow initialization.
    if (!dbhost::IsDataDirInitialized(data) &&
        !dbhost::InitializeDataDir(data, work + "/init", settings::kDbPassword, {"Kanvio"}, &error)) {
        std::cerr << error << "\n";
        return 1;
    }
    dbhost::ServerSettings server;
    server.dataDir = data;
    server.runDir = work + "/run";
    server.port = dbhost::FreePort();
    const pid_t pid = dbhost::StartServer(dbhost::WriteOptionFile(server), &error);
    if (pid < 0 || !dbhost::WaitUntilAccepting(server.port, pid, 60000)) {
        std::cerr << "the server did not start: " << error << "\n";
        // The process was started but did not accept connections in time, so it is stopped here
        // rather than left running.
        if (pid > 0) dbhost::StopServer(pid, 10000);
        return 1;
    }

    int result = 0;
    try {
        dbupgrade::MySqlConnection admin;
        admin.SetUsername("root");
        admin.SetPassword(settings::kDbPassword);
        admin.SetServer("127.0.0.1");
        admin.SetPort(server.port);
        admin.Connect();
        const std::vector<std::string> scripts = MakeScripts(count);

        FreshDatabase(admin);
        const double client = RunClient(work, server.port, scripts, Peer::ScriptsOnly);
        FreshDatabase(admin);
        const double fair = RunClient(work, server.port, scripts, Peer::WithRecord);
        FreshDatabase(admin);
        const double fairInTransactions = RunClient(work, server.port, scripts, Peer::WithRecordInTransaction);
        FreshDatabase(admin);
        const double runner = RunRunner(work, server.port, scripts);

        // The runner records every script and commits it together with its record; the fair
        // peer does the same work through the client.
        std::printf("scripts: %d\n"
                    "mariadb client, scripts only: %.3f s\n"
                    "mariadb client, script + record row: %.3f s\n"
                    "mariadb client, script + record row in one transaction: %.3f s\n"
                    "upgrade runner (script + record row in one transaction): %.3f s\n"
                    "ratio to the scripts-only client: %.3f\n"
                    "ratio to the fair peer (script + record row): %.3f (target at most 1.10)\n"
                    "ratio to the fair peer in transactions: %.3f\n",
                    count, client, fair, fairInTransactions, runner, runner / client, runner / fair,
                    runner / fairInTransactions);
        // Only the ratio to the fair peer decides the exit code: 2.1 s against 2.0 s is 1.05 and
        // gives 0, 2.3 s against 2.0 s is 1.15 and gives 3. Code 1 means the bench itself failed.
        result = runner / fair <= 1.10 ? 0 : 3;
    } catch (const std::exception& e) {
        std::cerr << "bench failed: " << e.what() << "\n";
        result = 1;
    }
    // Reached after a caught failure as well, so the server does not outlive the bench. The admin
    // connection has already been destroyed with the try block.
    dbhost::StopServer(pid, 30000);
    return result;
}

// Applies the same numbered scripts to the product database through the installer's upgrade
// runner (guard query, script and record row in one transaction per script) and by piping
// statements to the mariadb command-line client. The gate compares the runner with the client
// doing the same work: each script with its record row in one transaction. The two sides take
// turns (client, runner, client, runner, client, runner) and each run gets a server of its own
// on a fresh copy of one prepared data folder, so every run starts from the same files; the
// fastest run of each side counts. Two more ways of feeding the client run once each, for
// information: the scripts alone, and each script followed by its record row with a commit
// after every statement.
//
//   schema-upgrade-bench <work folder> [script count]
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/build_settings.h"
#include "dbhost/mariadb_host.h"
#include "dbupgrade/db_upgrade.h"
#include "dbupgrade/mysql_query.h"
#include "jetwriter/script_store.h"
#include "jetwriter/text_codec.h"
#include "platform/machine.h"
#include "platform/paths.h"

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

// A private server on a data folder, stopped when the object goes.
class Server {
public:
    Server(const std::string& dataDir, const std::string& runDir) {
        dbhost::ServerSettings settings;
        settings.dataDir = dataDir;
        settings.runDir = runDir;
        settings.port = dbhost::FreePort();
        std::string error;
        pid_ = dbhost::StartServer(dbhost::WriteOptionFile(settings), &error);
        if (pid_ < 0) throw std::runtime_error("the server did not start: " + error);
        if (!dbhost::WaitUntilAccepting(settings.port, pid_, 60000)) {
            dbhost::StopServer(pid_, 10000);
            throw std::runtime_error("the server on " + dataDir + " did not accept connections");
        }
        port_ = settings.port;
    }
    ~Server() { dbhost::StopServer(pid_, 30000); }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;
    int port() const { return port_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

// Every run's server commits to the same disk: what the preparation wrote (the copied data
// folder, the script file, the script store) reaches it before the clock starts, not during a
// run whose every commit waits for the disk.
void SettleDisk() { ::sync(); }

double RunClient(const std::string& folder, int port, const std::vector<std::string>& scripts, Peer peer) {
    const std::string options = folder + "/client.cnf";
    {
        std::ofstream out(options);
        out << "[client]\nhost=127.0.0.1\nport=" << port << "\nuser=root\npassword="
            << dbhost::QuoteOptionValue(settings::kDbPassword) << "\ndefault-character-set=gbk\n";
    }
    fs::permissions(options, fs::perms::owner_read | fs::perms::owner_write);
    const std::string input = folder + "/scripts.sql";
    {
        std::ofstream out(input, std::ios::binary);
        for (std::size_t i = 0; i < scripts.size(); ++i) {
            std::string script = scripts[i];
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
    SettleDisk();
    const double start = Now();
    const pid_t pid = fork();
    if (pid == 0) {
        std::freopen(input.c_str(), "rb", stdin);
        const std::string defaults = "--defaults-file=" + options;
        execlp("mariadb", "mariadb", defaults.c_str(), "--batch", "--silent", "Kanvio", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double seconds = Now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("the mariadb client failed");
    return seconds;
}

double RunRunner(const std::string& folder, const std::string& dataDir, int port, const std::vector<std::string>& scripts) {
    win::machine::UseRoot(folder + "/machine");
    const std::string installDir = folder + "/machine/drive_c/Kanvio";
    fs::create_directories(installDir + "/WebScript");
    fs::create_directories(installDir + "/VelmoraMySQL");
    // The runner works only on the installation's own server: my.ini names its port and its
    // data folder as this machine sees it.
    std::ofstream(installDir + "/VelmoraMySQL/my.ini")
        << "[mysqld]\r\nport=" << port << "\r\ndatadir=" << win::paths::FromHost(dataDir) << "\r\n";
    std::vector<jetwriter::ScriptRow> rows;
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        jetwriter::ScriptRow row;
        row.serialNum = static_cast<int>(i + 1);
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
    SettleDisk();
    const double start = Now();
    if (!upgrade.OpenConnections()) throw std::runtime_error("the runner could not connect");
    if (!upgrade.RunSchemaUpgrade()) throw std::runtime_error("a script failed in the runner");
    return Now() - start;
}

std::string Number(dbupgrade::MySqlConnection& connection, const std::string& sql) {
    dbupgrade::MySqlQuery query;
    query.SetConnection(&connection);
    query.SetSql(sql);
    query.Open();
    return query.FieldByName("n").AsString();
}

// A time counts only for a run that did the whole work: every table made, and every script
// recorded where the side records them.
void CheckDone(int port, const std::vector<std::string>& scripts, bool recorded) {
    dbupgrade::MySqlConnection admin;
    admin.SetUsername("root");
    admin.SetPassword(settings::kDbPassword);
    admin.SetServer("127.0.0.1");
    admin.SetPort(port);
    admin.Connect();
    int tables = 1;
    for (const std::string& script : scripts) tables += script.rfind("CREATE TABLE", 0) == 0 ? 1 : 0;
    const std::string made =
        Number(admin, "select count(*) as n from information_schema.tables where table_schema = 'Kanvio'");
    const std::string records = Number(admin, "select count(*) as n from Kanvio.sys_updatescript");
    admin.Disconnect();
    if (made != std::to_string(tables) || records != std::to_string(recorded ? scripts.size() : 0))
        throw std::runtime_error("a run left " + made + " tables and " + records + " record rows");
}

// The runner, or the client fed one of the ways above.
struct Side {
    bool runner = false;
    Peer peer = Peer::WithRecordInTransaction;
};

// One run of a side on a server of its own, started on a fresh copy of the prepared data
// folder; the copy is removed afterwards.
double RunOnFreshServer(const std::string& work, const std::string& prepared, const std::string& name,
                        const std::vector<std::string>& scripts, Side side) {
    const std::string folder = work + "/" + name;
    fs::remove_all(folder);
    const std::string dataDir = folder + "/data";
    std::string error;
    if (!dbhost::CopyTree(prepared, dataDir, &error)) throw std::runtime_error("cannot copy the data folder: " + error);
    double seconds = 0;
    {
        Server server(dataDir, folder + "/run");
        seconds = side.runner ? RunRunner(folder, dataDir, server.port(), scripts)
                              : RunClient(folder, server.port(), scripts, side.peer);
        CheckDone(server.port(), scripts, side.runner || side.peer != Peer::ScriptsOnly);
    }
    fs::remove_all(folder);
    return seconds;
}

// The data folder every run starts from: the product database as the runner finds it before
// its first script, written out by a clean shutdown.
void PrepareDataFolder(const std::string& work, const std::string& prepared) {
    std::string error;
    if (!dbhost::IsDataDirInitialized(prepared) &&
        !dbhost::InitializeDataDir(prepared, work + "/init", settings::kDbPassword, {"Kanvio"}, &error))
        throw std::runtime_error(error);
    Server server(prepared, work + "/prepare");
    dbupgrade::MySqlConnection admin;
    admin.SetUsername("root");
    admin.SetPassword(settings::kDbPassword);
    admin.SetServer("127.0.0.1");
    admin.SetPort(server.port());
    admin.Connect();
    FreshDatabase(admin);
    admin.Disconnect();
}

double Fastest(const std::vector<double>& times) {
    double best = times.at(0);
    for (double t : times) best = t < best ? t : best;
    return best;
}

constexpr int kRounds = 3;
constexpr double kTarget = 1.10;

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: schema-upgrade-bench <work folder> [script count]\n";
        return 2;
    }
    const std::string work = fs::absolute(argv[1]).string();
    const int count = argc > 2 ? std::stoi(argv[2]) : 1000;
    fs::create_directories(work);
    const std::string prepared = work + "/prepared";
    try {
        PrepareDataFolder(work, prepared);
        const std::vector<std::string> scripts = MakeScripts(count);
        const Side fairPeer{false, Peer::WithRecordInTransaction};
        const Side runnerSide{true, Peer::WithRecordInTransaction};

        std::printf("scripts: %d, every run on a server of its own started on a fresh copy of one prepared data folder\n",
                    count);
        std::vector<double> fair, runner;
        for (int round = 1; round <= kRounds; ++round) {
            const std::string n = std::to_string(round);
            fair.push_back(RunOnFreshServer(work, prepared, "client-" + n, scripts, fairPeer));
            runner.push_back(RunOnFreshServer(work, prepared, "runner-" + n, scripts, runnerSide));
            std::printf("round %d: mariadb client %.3f s, upgrade runner %.3f s\n", round, fair.back(), runner.back());
            std::fflush(stdout);
        }
        const double client = Fastest(fair);
        const double ours = Fastest(runner);
        const double ratio = ours / client;
        const bool pass = ratio <= kTarget;
        std::printf("fastest of %d, both sides committing once per script (the script and its record row):\n"
                    "  mariadb client, script + record row in one transaction: %.3f s\n"
                    "  upgrade runner (guard query, script + record row in one transaction): %.3f s\n"
                    "  ratio: %.3f (target at most %.2f): %s\n",
                    kRounds, client, ours, ratio, kTarget, pass ? "pass" : "FAIL");
        std::fflush(stdout);

        // Other ways to feed the client, one run each, for information only.
        const double scriptsOnly = RunOnFreshServer(work, prepared, "client-scripts-only", scripts, {false, Peer::ScriptsOnly});
        const double everyStatement = RunOnFreshServer(work, prepared, "client-autocommit", scripts, {false, Peer::WithRecord});
        std::printf("for information, one run each:\n"
                    "  mariadb client, scripts only (no record rows): %.3f s, the runner's ratio %.3f\n"
                    "  mariadb client, script + record row, a commit after each statement: %.3f s, the runner's ratio %.3f\n",
                    scriptsOnly, ours / scriptsOnly, everyStatement, ours / everyStatement);
        return pass ? 0 : 3;
    } catch (const std::exception& e) {
        std::cerr << "bench failed: " << e.what() << "\n";
        return 1;
    }
}

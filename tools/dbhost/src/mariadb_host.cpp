/*
 * Starting a MariaDB server takes several steps that share two folders, and the functions here
 * carry them out. InitializeDataDir fills the data folder once by running the installer program to
 * its end. WriteOptionFile then writes the option file that StartServer hands to the server, and
 * StartServer returns a pid as soon as it has forked. That pid is the only state passed on:
 * WaitUntilAccepting, ServerEnded and StopServer find out what became of the child through
 * waitpid, so they work only in the process that started it.
 */
#include "dbhost/mariadb_host.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace fs = std::filesystem;

namespace dbhost {

namespace {

// Longest socket path the host accepts (sun_path less the NUL, with a margin).
constexpr std::size_t kMaxSocketPath = 100;

// A set, non-empty variable wins without a check that the program exists. If no candidate is
// executable the first is returned anyway, so the failure shows up later as exit code 127 from the
// child.
std::string Find(const char* variable, std::initializer_list<const char*> candidates) {
    if (const char* env = std::getenv(variable); env && *env) return env;
    for (const char* c : candidates)
        if (::access(c, X_OK) == 0) return c;
    return *candidates.begin();
}

std::string InstallDbProgram() {
    return Find("KANVIO_MARIADB_INSTALL_DB", {"/usr/bin/mariadb-install-db", "/usr/local/bin/mariadb-install-db",
                                              "/usr/bin/mysql_install_db"});
}

// SQL string literal for MariaDB: quotes and backslashes escaped.
std::string SqlString(const std::string& value) {
    // For example, a'b\c becomes 'a\'b\\c'.
    std::string out = "'";
    for (char c : value) {
        if (c == '\'' || c == '\\') out += '\\';
        if (c == '\0') {
            out += "\\0";
            continue;
        }
        out += c;
    }
    return out + "'";
}

// Inside backticks only the backtick itself needs care, and it is doubled: a`b becomes `a``b`.
std::string SqlIdentifier(const std::string& name) {
    std::string out = "`";
    for (char c : name) {
        if (c == '`') out += '`';
        out += c;
    }
    return out + "`";
}

// Runs a host program with arguments as a child and waits; its output goes to logFile.
int RunAndWait(const std::vector<std::string>& argv, const std::string& logFile) {
    std::vector<char*> args;
    // The pointers borrow from argv's strings, which stay alive until the child has its own copy
    // of memory from fork.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        // Appending keeps the output of earlier attempts in the same log.
        int out = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        int in = ::open("/dev/null", O_RDONLY);
        if (in >= 0) ::dup2(in, 0);
        if (out >= 0) ::dup2(out, 1), ::dup2(out, 2);
        ::close_range(3, ~0U, 0);
        ::execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    // A signal handled by this process can interrupt the wait; giving up then would leave the
    // child unreaped.
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    // Death by a signal counts as -1, so callers can treat anything but 0 as failure.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The name added is 12 bytes long, so a runDir of up to 88 bytes keeps its socket inside. The
// fallback depends on runDir alone, so the same folder gets the same socket path within a run.
std::string SocketPath(const std::string& runDir) {
    std::string inside = runDir + "/mysqld.sock";
    if (inside.size() <= kMaxSocketPath) return inside;
    // A socket path has a hard length limit on the host; a deep folder gets a short one named
    // after it.
    return "/tmp/kanvio-mariadb-" + std::to_string(std::hash<std::string>{}(runDir)) + ".sock";
}

}  // namespace

std::string ServerProgram() {
    return Find("KANVIO_MARIADBD", {"/usr/sbin/mariadbd", "/usr/local/sbin/mariadbd", "/usr/sbin/mysqld"});
}

// A line break would end the setting, so it is written as \n. For example, D:\my "db" becomes
// "D:\\my \"db\"".
std::string QuoteOptionValue(const std::string& value) {
    std::string out = "\"";
    for (char c : value) {
        if (c == '\\' || c == '"') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

std::string WriteOptionFile(const ServerSettings& s) {
    // These overloads throw when a folder cannot be made, unlike the error_code ones used
    // elsewhere here.
    fs::create_directories(s.runDir);
    fs::create_directories(s.runDir + "/tmp");
    std::string file = s.runDir + "/my.cnf";
    std::ofstream out(file, std::ios::trunc);
    out << "# Generated for one server; every file of it stays in its own folders.\n"
        << "[mysqld]\n"
        << "datadir=" << QuoteOptionValue(s.dataDir) << "\n"
        << "port=" << s.port << "\n"
        << "bind-address=127.0.0.1\n"
        << "socket=" << QuoteOptionValue(SocketPath(s.runDir)) << "\n"
        << "pid-file=" << QuoteOptionValue(s.runDir + "/mysqld.pid") << "\n"
        << "log-error=" << QuoteOptionValue(s.runDir + "/error.log") << "\n"
        << "tmpdir=" << QuoteOptionValue(s.runDir + "/tmp") << "\n"
        << "innodb_log_file_size=8M\n"
        << "innodb_buffer_pool_size=32M\n"
        << "performance_schema=OFF\n";
    // The server refuses to run as root unless it is told to.
    if (::geteuid() == 0) out << "user=root\n";
    // Written last on purpose: the server takes the last occurrence of a setting, so an option
    // given here overrides a default above, such as the buffer pool size.
    for (const ServerOption& o : s.options) out << o.name << (o.value ? "=" + QuoteOptionValue(*o.value) : "") << "\n";
    out.flush();
    return file;
}

bool IsDataDirInitialized(const std::string& dataDir) {
    std::error_code ec;
    // The table file is checked as well as the folder, so an empty mysql folder does not count.
    // With ec, a missing folder gives false instead of an exception.
    return fs::is_directory(dataDir + "/mysql", ec) && fs::exists(dataDir + "/mysql/global_priv.MAI", ec);
}

bool InitializeDataDir(const std::string& dataDir, const std::string& workDir, const std::string& rootPassword,
                       const std::vector<std::string>& databases, std::string* error,
                       const std::vector<ServerOption>& options) {
    // Runs before anything is created, so a refused value leaves no trace on disk. An empty value
    // passes.
    for (const ServerOption& o : options) {
        if (o.value && o.value->find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_,.:+-") !=
                           std::string::npos) {
            *error = "the value of the server option " + o.name + " is not usable: " + *o.value;
            return false;
        }
    }
    std::error_code ec;
    fs::create_directories(dataDir, ec);
    fs::create_directories(workDir, ec);
    // The root password goes in through a file only the owner can read, removed right after.
    std::string sqlFile = workDir + "/init-" + std::to_string(::getpid()) + ".sql";
    {
        int fd = ::open(sqlFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0) {
            *error = "cannot write " + sqlFile;
            return false;
        }
        // The condition names only the user, so the root rows of all hosts get the same password.
        std::string sql = "UPDATE mysql.global_priv SET priv=JSON_SET(priv, '$.plugin', 'mysql_native_password', "
                          "'$.authentication_string', PASSWORD(" +
                          SqlString(rootPassword) + ")) WHERE User='root';\n";
        for (const std::string& db : databases) sql += "CREATE DATABASE IF NOT EXISTS " + SqlIdentifier(db) + ";\n";
        ssize_t n = ::write(fd, sql.data(), sql.size());
        ::close(fd);
        // A short write could cut a statement in half, so it counts as failure and the partial
        // file is removed.
        if (n != static_cast<ssize_t>(sql.size())) {
            fs::remove(sqlFile, ec);
            *error = "cannot write " + sqlFile;
            return false;
        }
    }
    // --no-defaults has to stay the first argument to be recognised.
    std::vector<std::string> argv{InstallDbProgram(),
                                  "--no-defaults",
                                  "--datadir=" + dataDir,
                                  "--auth-root-authentication-method=normal",
                                  "--skip-test-db",
                                  "--extra-file=" + sqlFile,
                                  "--innodb-log-file-size=8M",
                                  "--innodb-buffer-pool-size=32M",
                                  "--tmpdir=" + workDir};
    if (::geteuid() == 0) argv.push_back("--user=root");
    for (const ServerOption& o : options) argv.push_back("--" + o.name + (o.value ? "=" + *o.value : ""));
    int rc = RunAndWait(argv, workDir + "/install-db.log");
    // Comes before the result is checked, so the password file goes away after a failed run too.
    fs::remove(sqlFile, ec);
    if (rc != 0) {
        *error = "the data folder could not be initialised (exit " + std::to_string(rc) + "), see " + workDir +
                 "/install-db.log";
        return false;
    }
    return true;
}

pid_t StartServer(const std::string& optionFile, std::string* error) {
    // The strings are built before the fork because the child of a threaded program must not
    // allocate: another thread may have held the heap lock at that moment.
    std::string program = ServerProgram();
    std::string defaults = "--defaults-file=" + optionFile;
    std::string output = fs::path(optionFile).parent_path().string() + "/mariadbd.out";
    pid_t parent = ::getpid();
    pid_t pid = ::fork();
    if (pid < 0) {
        *error = std::string("fork: ") + std::strerror(errno);
        return -1;
    }
    if (pid == 0) {
        // The server ends with its starter: no server outlives the program or test that ran it.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the starter died before prctl took effect, no death signal would ever come; a changed
        // parent pid reveals that. The signal is tied to the thread that forked, so that thread
        // must live as long as the server is needed.
        if (::getppid() != parent) _exit(1);
        ::setpgid(0, 0);
        int in = ::open("/dev/null", O_RDONLY);
        int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (in >= 0) ::dup2(in, 0);
        if (out >= 0) ::dup2(out, 1), ::dup2(out, 2);
        ::close_range(3, ~0U, 0);
        // The signal mask survives fork and exec, and callers may have blocked SIGTERM for their
        // own sigwait. Clearing it lets the SIGTERM from StopServer through.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(defaults.c_str()), nullptr};
        ::execv(argv[0], argv);
        _exit(127);
    }
    // A failed exec is not noticed here; the child exits with 127 and ServerEnded reports it.
    return pid;
}

bool ServerEnded(pid_t pid, int* status) {
    int st = 0;
    pid_t r = ::waitpid(pid, &st, WNOHANG);
    if (r == pid) {
        if (status) *status = st;
        return true;
    }
    // ECHILD means the child was already reaped, so repeated calls keep returning true, but
    // *status is filled only by the call that reaped it.
    return r < 0 && errno == ECHILD;
}

bool WaitUntilAccepting(int port, pid_t pid, int timeoutMs, void (*tick)(void*), void* context) {
    using Clock = std::chrono::steady_clock;
    // Tested only between attempts, so one that waits for a greeting can overrun it by about two
    // seconds.
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    auto nextTick = Clock::now() + std::chrono::milliseconds(250);
    while (Clock::now() < deadline) {
        // A pid of 0 or less skips this check and waits for the port alone.
        if (pid > 0 && ServerEnded(pid)) return false;
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            // Accepting means answering: the greeting (or an error packet) arrives at once.
            pollfd p{fd, POLLIN, 0};
            char buffer[8];
            // Five bytes are the four-byte packet header and the first byte of its content. A
            // connection that is accepted but stays silent is tried again.
            if (::poll(&p, 1, 2000) == 1 && ::recv(fd, buffer, sizeof buffer, 0) >= 5) {
                ::close(fd);
                return true;
            }
        }
        if (fd >= 0) ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (tick != nullptr && Clock::now() >= nextTick) {
            tick(context);
            nextTick = Clock::now() + std::chrono::milliseconds(250);
        }
    }
    return false;
}

bool StopServer(pid_t pid, int timeoutMs) {
    // Must come before kill, where 0 would signal the caller's own process group and -1 nearly
    // every process.
    if (pid <= 0) return true;
    if (ServerEnded(pid)) return true;
    ::kill(pid, SIGTERM);
    // Counts only the sleeps: 60000 ms allows 3000 checks.
    for (int waited = 0; waited < timeoutMs; waited += 20) {
        if (ServerEnded(pid)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    // The server is gone here as well; false says that it had to be killed.
    return false;
}

// Binding to port 0 lets the kernel choose, and getsockname reads the choice. The port is released
// before returning, so another program may take it before the server does. 0 means failure.
int FreePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = 0;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

bool CopyTree(const std::string& from, const std::string& to, std::string* error) {
    std::error_code ec;
    fs::create_directories(to, ec);
    // Merges into an existing folder: files of the same name are replaced, others stay. After an
    // error, what was already copied remains.
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    if (ec) {
        *error = "cannot copy " + from + " to " + to + ": " + ec.message();
        return false;
    }
    return true;
}

}  // namespace dbhost

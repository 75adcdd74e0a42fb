/*
 * Gives each test its own database server without paying for a full initialization every time. A
 * template data folder is built once under a file lock and marked ready, and each server then
 * starts on a private copy of it. The constructor picks a port, writes the option file and waits
 * for connections, retrying with another port when the server does not come up. From then on pid_
 * tells whether there is a server to stop.
 */
#include "support/mariadb_server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/build_settings.h"
#include "dbhost/mariadb_host.h"
#include "support/temp_machine.h"

namespace fs = std::filesystem;

namespace testing_support {

namespace {

// Keeps the last 4000 bytes, where the reason for a failure usually stands; a missing log gives an
// empty text.
std::string ReadLog(const std::string& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    return text.size() > 4000 ? text.substr(text.size() - 4000) : text;
}

// Held while the prepared data folder is made, so parallel test programs make it once.
class FileLock {
public:
    explicit FileLock(const std::string& file) : fd_(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
        if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    }
    ~FileLock() {
        // Closing the descriptor also releases the lock; the lock file itself stays.
        if (fd_ >= 0) ::close(fd_);
    }

private:
    int fd_;
};

}  // namespace

const char* MariaDbServer::password() { return settings::kDbPassword; }

std::string MariaDbTemplateDataDir() {
    std::string base = fs::absolute(BuildDir()).string() + "/mariadb-template";
    std::string data = base + "/data";
    std::string ready = base + "/ready";
    fs::create_directories(base);
    FileLock lock(base + ".lock");
    // Checked under the lock: a program that waited for another's build finds the marker here and
    // returns at once.
    if (fs::exists(ready) && dbhost::IsDataDirInitialized(data)) return data;
    std::error_code ec;
    fs::remove_all(data, ec);
    std::string work = base + "/work";
    std::string making = base + "/making";
    fs::remove_all(making, ec);
    std::string error;
    if (!dbhost::InitializeDataDir(making, work, settings::kDbPassword, {"Kanvio"}, &error))
        throw std::runtime_error(error + "\n" + ReadLog(work + "/install-db.log"));
    // The data is built under another name and the marker written last, so an interrupted build is
    // never taken for a finished one. The old data folder was removed above because a rename
    // cannot replace a folder with content.
    fs::rename(making, data);
    std::ofstream(ready) << "prepared\n";
    return data;
}

void CopyMariaDbTemplate(const std::string& toHostFolder) {
    std::string error;
    if (!dbhost::CopyTree(MariaDbTemplateDataDir(), toHostFolder, &error)) throw std::runtime_error(error);
}

MariaDbServer::MariaDbServer(const std::string& hostFolder) : folder_(fs::absolute(hostFolder).string()) {
    dataDir_ = folder_ + "/data";
    CopyMariaDbTemplate(dataDir_);
    std::string error;
    for (int attempt = 0; attempt < 3; ++attempt) {
        dbhost::ServerSettings s;
        s.dataDir = dataDir_;
        s.runDir = folder_ + "/run";
        s.port = dbhost::FreePort();
        std::string optionFile = dbhost::WriteOptionFile(s);
        pid_ = dbhost::StartServer(optionFile, &error);
        if (pid_ < 0) throw std::runtime_error(error);
        if (dbhost::WaitUntilAccepting(s.port, pid_, 60000)) {
            port_ = s.port;
            return;
        }
        // All attempts use the same data folder, so this server must be gone before the next
        // starts. The destructor does not run when a constructor throws.
        dbhost::StopServer(pid_, 10000);
        pid_ = -1;
        error = ReadLog(s.runDir + "/error.log");
        // Another program may have taken the port in between: try another one.
    }
    throw std::runtime_error("the test database server did not start:\n" + error);
}

MariaDbServer::~MariaDbServer() { Stop(); }

// Signal 0 only asks whether the process exists, which is still true of an ended child not yet
// reaped; hence the second question.
bool MariaDbServer::Running() const { return pid_ > 0 && ::kill(pid_, 0) == 0 && !dbhost::ServerEnded(pid_); }

bool MariaDbServer::Stop() {
    if (pid_ <= 0) return true;
    bool clean = dbhost::StopServer(pid_, 30000);
    // Makes a later Stop, including the destructor's, do nothing and return true.
    pid_ = -1;
    return clean;
}

}  // namespace testing_support

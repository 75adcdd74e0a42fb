// A real MariaDB server for one test: a copy of a prepared data folder (root with the
// installer's database password, database "Kanvio"), listening on 127.0.0.1 on a free port,
// with every one of its files inside the test's folder. The prepared data folder is made once
// per build tree and cached there.
#pragma once

#include <sys/types.h>

#include <string>

namespace testing_support {

class MariaDbServer {
public:
    // Copies the prepared data folder to <hostFolder>/data and starts the server; waits until
    // it accepts connections. Throws std::runtime_error (with the server's log) on failure.
    explicit MariaDbServer(const std::string& hostFolder);
    ~MariaDbServer();  // stops it
    MariaDbServer(const MariaDbServer&) = delete;
    MariaDbServer& operator=(const MariaDbServer&) = delete;

    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    const std::string& dataDir() const { return dataDir_; }
    static const char* user() { return "root"; }
    static const char* password();  // the installer's database password
    static const char* database() { return "Kanvio"; }

    bool Running() const;
    // Stops the server cleanly (by its pid); true when it shut down within the time.
    bool Stop();

private:
    std::string folder_;
    std::string dataDir_;
    int port_ = 0;
    pid_t pid_ = -1;
};

// The prepared data folder of this build tree, made on first use. Throws std::runtime_error.
std::string MariaDbTemplateDataDir();

// Copies the prepared data folder to a new host folder. Throws std::runtime_error.
void CopyMariaDbTemplate(const std::string& toHostFolder);

}  // namespace testing_support

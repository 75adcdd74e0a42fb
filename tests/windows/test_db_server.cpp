// The database server of the Windows suites: under Wine the test programs are Windows programs
// and cannot start the host's MariaDB themselves, so scripts/test-windows runs this one.
//   test-db-server FOLDER
// Starts the server in FOLDER (as a Linux test does, see support/mariadb_server.h), writes its
// port to FOLDER/port once it accepts connections, and stops it when SIGTERM or SIGINT arrives.
#include <signal.h>

#include <cstdio>
#include <exception>
#include <fstream>
#include <string>

#include "support/mariadb_server.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: test-db-server FOLDER\n");
        return 2;
    }
    // Blocked before the server starts, so that a request during the start waits for sigwait.
    sigset_t requests;
    sigemptyset(&requests);
    sigaddset(&requests, SIGTERM);
    sigaddset(&requests, SIGINT);
    pthread_sigmask(SIG_BLOCK, &requests, nullptr);
    try {
        const std::string folder = argv[1];
        testing_support::MariaDbServer server(folder + "/server");
        {
            std::ofstream(folder + "/port.partial") << server.port() << "\n";
        }
        std::rename((folder + "/port.partial").c_str(), (folder + "/port").c_str());
        int request = 0;
        sigwait(&requests, &request);
        return server.Stop() ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "test-db-server: %s\n", error.what());
        return 1;
    }
}

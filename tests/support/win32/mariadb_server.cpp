// On Windows the test programs cannot start the host's server themselves (under Wine they are
// Windows programs): scripts/test-windows starts one on 127.0.0.1 for the whole run and names
// its port in KANVIO_TEST_DB_PORT. A suite that needs it fails with that reason when it is not
// there.
#include "support/mariadb_server.h"

#include <cstdlib>
#include <stdexcept>

#include "common/build_settings.h"

namespace testing_support {

const char* MariaDbServer::password() { return settings::kDbPassword; }

MariaDbServer::MariaDbServer(const std::string& hostFolder) : folder_(hostFolder) {
    const char* port = std::getenv("KANVIO_TEST_DB_PORT");
    if (port == nullptr || std::atoi(port) <= 0)
        throw std::runtime_error("KANVIO_TEST_DB_PORT names no database server (scripts/test-windows starts one)");
    port_ = std::atoi(port);
}

MariaDbServer::~MariaDbServer() = default;

bool MariaDbServer::Running() const { return port_ > 0; }

// The server belongs to the script that started it.
bool MariaDbServer::Stop() { return true; }

}  // namespace testing_support

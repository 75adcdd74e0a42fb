// The test database server: a private copy of the prepared data folder, reachable as root with
// the installer's password, and gone when the test is done.
#include <gtest/gtest.h>
#include <mysql.h>

#include <filesystem>
#include <fstream>

#include "support/mariadb_server.h"
#include "support/temp_machine.h"

using namespace testing_support;

TEST(MariaDbServerTest, ServesTheProductDatabaseAndStopsByItsPid) {
    TempDir folder;
    pid_t pid = 0;
    {
        MariaDbServer server(folder.path());
        pid = server.pid();
        MYSQL* db = mysql_init(nullptr);
        ASSERT_NE(mysql_real_connect(db, "127.0.0.1", MariaDbServer::user(), MariaDbServer::password(),
                                     MariaDbServer::database(), static_cast<unsigned>(server.port()), nullptr, 0),
                  nullptr)
            << mysql_error(db);
        EXPECT_EQ(mysql_query(db, "CREATE TABLE t (id INT)"), 0) << mysql_error(db);
        mysql_close(db);
        // Every file of the server lies in the test's folder.
        EXPECT_TRUE(std::filesystem::exists(folder.path() + "/data/Kanvio/t.frm"));
        EXPECT_TRUE(std::filesystem::exists(folder.path() + "/run/mysqld.pid"));
        EXPECT_TRUE(server.Stop());
        EXPECT_FALSE(server.Running());
    }
    EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(pid)));
}

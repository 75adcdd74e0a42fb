// The server options of my.ini that the package's server passes on to MariaDB: those that
// shape the data (character set, collation, storage engine, SQL mode, letter case of table
// names) and the server's limits. Paths, the port, accounts and start-up files stay the
// stand-in's own, so an option file can point the server at nothing outside the installation.
#pragma once

#include <string>
#include <vector>

#include "dbhost/mariadb_host.h"

namespace dbserver {

struct ServerOptions {
    std::vector<dbhost::ServerOption> passed;  // MariaDB's names, in file order, each name once
    std::vector<std::string> ignored;          // lines of [mysqld] that are not passed on
};

// Reads the [mysqld] section of an option file (GBK text, Windows path) the way the server
// reads it: "name", "name=value", blanks around both, '#' and ';' comment lines, a '#' after a
// blank ending the value, one pair of quotes around it, "-" and "_" alike in names, a later
// line of a name replacing an earlier one. The names of older servers in [mysqld]
// (default-character-set, default-collation, table_cache) are taken as today's names. An option
// not on the list, or with a value of other characters than letters, digits and "_,.:+-", is
// ignored.
ServerOptions ReadServerOptions(const std::string& optionFile);

}  // namespace dbserver

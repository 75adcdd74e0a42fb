# The database service tests run the test service program and the package's database server
# program, and connect to the server with the MariaDB client library.
find_package(PkgConfig REQUIRED)
pkg_check_modules(MARIADB_CLIENT REQUIRED IMPORTED_TARGET libmariadb)
target_link_libraries(${area}_tests PRIVATE dbservice PkgConfig::MARIADB_CLIENT)
add_dependencies(${area}_tests testservice dbserver)

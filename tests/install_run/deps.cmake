# The whole install run against a package made with the vendor tools, carrying the package's
# database server program, run against a real MariaDB.
find_package(PkgConfig REQUIRED)
pkg_check_modules(MARIADB_CLIENT REQUIRED IMPORTED_TARGET libmariadb)
target_link_libraries(${area}_tests PRIVATE pipeline PkgConfig::MARIADB_CLIENT)
add_dependencies(${area}_tests dbserver make-package make-script-store)

# The installer and the launcher as programs, started with switches on a machine root, with a
# package made by the vendor tools and the product database on a real MariaDB; a database
# server that does not stop is the test service program.
find_package(PkgConfig REQUIRED)
pkg_check_modules(MARIADB_CLIENT REQUIRED IMPORTED_TARGET libmariadb)
target_link_libraries(${area}_tests PRIVATE PkgConfig::MARIADB_CLIENT)
add_dependencies(${area}_tests Brennic Clearout Pellago make-launcher dbserver make-package make-script-store testservice)
# The smart backups are opened to see what they hold.
target_link_libraries(${area}_tests PRIVATE archive)
# The log and the user interface in front of it are also tried in the test's own process.
target_link_libraries(${area}_tests PRIVATE unattended)

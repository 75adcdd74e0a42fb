# The support bundle: the INI scrubbing on its own, and the bundle of a demo installation made
# by the real programs (the launcher carrying the installer and the demo package, the product
# database on a real MariaDB), opened with the real unzip.
find_package(PkgConfig REQUIRED)
pkg_check_modules(MARIADB_CLIENT REQUIRED IMPORTED_TARGET libmariadb)
target_link_libraries(${area}_tests PRIVATE support_bundle dbservice PkgConfig::MARIADB_CLIENT)
add_dependencies(${area}_tests Brennic Pellago make-launcher dbserver make-package make-script-store demo-program
                 attach-resources)

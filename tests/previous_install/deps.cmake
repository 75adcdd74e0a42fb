# The preparation of the target folder, the smart backup and the rollback under test, with the
# shell file operations of the stand-in. Services are played by the test service program; the
# rollback of a fresh install runs the package's database server program against a real MariaDB
# and checks the restored data with the MariaDB client library.
find_package(PkgConfig REQUIRED)
pkg_check_modules(MARIADB_CLIENT REQUIRED IMPORTED_TARGET libmariadb)
target_sources(${area}_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/install_fixture.cpp)
target_link_libraries(${area}_tests PRIVATE pipeline PkgConfig::MARIADB_CLIENT)
add_dependencies(${area}_tests testservice dbserver)

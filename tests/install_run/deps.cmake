# The whole install run against a package made with the vendor tools, carrying the package's
# database server program, run against a real MariaDB; a server that does not stop is the test
# service program, and the machine tool plays a net command that does not wait for a start.
find_package(PkgConfig REQUIRED)
pkg_check_modules(MARIADB_CLIENT REQUIRED IMPORTED_TARGET libmariadb)
target_link_libraries(${area}_tests PRIVATE pipeline PkgConfig::MARIADB_CLIENT)
add_dependencies(${area}_tests dbserver make-package make-script-store testservice winroot)
# Damaged packages are made by damaging one entry of a made package.
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
find_package(ZLIB REQUIRED)
target_sources(${area}_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/archive/crafted_zip.cpp)
target_include_directories(${area}_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/archive)
target_link_libraries(${area}_tests PRIVATE PkgConfig::LIBZIP ZLIB::ZLIB)

# The writer under test, nlohmann-json for the readers' JSON, and libmdb: the C library the
# installer reads the store with, used here as one of the independent readers.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBMDB REQUIRED IMPORTED_TARGET libmdb)
find_package(nlohmann_json REQUIRED)
target_link_libraries(${area}_tests PRIVATE jetwriter PkgConfig::LIBMDB nlohmann_json::nlohmann_json)
add_dependencies(${area}_tests make-script-store)

# The pipeline under test. The extraction tests build their packages with the vendor's
# make-package tool, and craft hostile or damaged archives with libzip.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
find_package(ZLIB REQUIRED)
target_sources(${area}_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/archive/crafted_zip.cpp)
target_include_directories(${area}_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/archive)
target_link_libraries(${area}_tests PRIVATE pipeline PkgConfig::LIBZIP ZLIB::ZLIB)
add_dependencies(${area}_tests make-package)

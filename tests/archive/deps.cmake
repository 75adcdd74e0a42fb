# The ZIP layer under test; libzip writes the crafted archives (names and passwords that the
# tools would not store); the tools zip, unzip and 7z make and read archives alongside.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
find_package(ZLIB REQUIRED)
target_sources(${area}_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/crafted_zip.cpp)
target_link_libraries(${area}_tests PRIVATE archive PkgConfig::LIBZIP ZLIB::ZLIB)

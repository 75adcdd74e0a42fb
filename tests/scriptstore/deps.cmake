# The writer under test, nlohmann-json for the readers' JSON, and libmdb: the C library the
# installer reads the store with, used here as one of the independent readers.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBMDB REQUIRED IMPORTED_TARGET libmdb)
find_package(nlohmann_json REQUIRED)
target_link_libraries(${area}_tests PRIVATE jetwriter PkgConfig::LIBMDB nlohmann_json::nlohmann_json)
add_dependencies(${area}_tests make-script-store)
# A plain Release build compiles at -O3, where GCC 12 saw an out-of-bounds copy that is not
# there in the row packer's old way of growing its row: the packer compiles there without a
# warning, whatever the build type of this tree.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_test(NAME RowPacker.CompilesAtO3WithoutWarnings
           COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -O3 -DNDEBUG -Wall -Wextra -Werror -Wno-restrict
                   -I${PROJECT_SOURCE_DIR}/tools/scriptstore/include
                   -c ${PROJECT_SOURCE_DIR}/tools/scriptstore/src/row_packer.cpp
                   -o ${CMAKE_CURRENT_BINARY_DIR}/row_packer_at_o3.o)
endif()

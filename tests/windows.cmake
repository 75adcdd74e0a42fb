# The test programs of the Windows build: GoogleTest from Debian's sources, and the suites whose
# cases hold on both backends. scripts/test-windows runs them under Wine.
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# GoogleTest's own sources are not held to the project's warning flags.
foreach(target gtest gtest_main gmock gmock_main)
  if(TARGET ${target})
    target_compile_options(${target} PRIVATE -w)
  endif()
endforeach()

# The shared helpers that hold on Windows; support/win32/ gives the machine (the system's own)
# and the database server (the one scripts/test-windows starts) their Windows forms.
set(support ${CMAKE_CURRENT_SOURCE_DIR}/support)
add_library(test_support STATIC ${support}/win32/temp_machine.cpp ${support}/win32/mariadb_server.cpp
            ${support}/scripted_ui.cpp)
target_include_directories(test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(test_support PUBLIC common platform installer_core gtest gmock)
kanvio_product_code(test_support)

# Per area, the test files that need the Linux stand-in (its machine root, host programs, POSIX
# file modes) stay out; cases within a shared file that need it are marked where they stand.
# version_info_test.cpp gives its fixture programs their version blocks with the stand-in's
# resource writer, which runs on the build machine only.
set(KANVIO_WINDOWS_TEST_AREAS behaviour common archive dbupgrade)
set(linux_only_common built_programs_test.cpp version_info_test.cpp)
set(linux_only_archive tool_interplay_test.cpp)
# The Windows build reads the script store in the installer's own process (no fork), so a
# reader's crash is not caught there.
set(linux_only_dbupgrade isolated_call_test.cpp)
foreach(area ${KANVIO_WINDOWS_TEST_AREAS})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${area}/*_test.cpp)
  foreach(name ${linux_only_${area}})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${area}/${name})
  endforeach()
  add_executable(${area}_tests ${sources})
  target_link_libraries(${area}_tests PRIVATE test_support gtest_main)
  kanvio_product_code(${area}_tests)
endforeach()
target_sources(archive_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/archive/crafted_zip.cpp)
kanvio_pkg_module(LIBZIP libzip)
target_link_libraries(archive_tests PRIVATE archive PkgConfig::LIBZIP)
# The vendor's script-store writer makes the stores, as in the Linux build; the database server
# is the one scripts/test-windows starts (support/win32/mariadb_server.cpp).
kanvio_library(jetwriter ${PROJECT_SOURCE_DIR}/tools/scriptstore)
# GCC 12 at -O3 reports a copy out of bounds inside std::vector's insertion that does not exist
# (the same family of false positives as -Wrestrict).
target_compile_options(jetwriter PRIVATE -Wno-array-bounds -Wno-stringop-overread)
target_sources(dbupgrade_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/dbupgrade/db_fixture.cpp)
target_link_libraries(dbupgrade_tests PRIVATE dbupgrade dbservice jetwriter)

# What only the Windows build has (windows/*_test.cpp): the product's registry view, the
# firewall's automation objects, the programs' manifests, the waits for a service on the
# system's service manager (with the test service program), the launcher's hold on what it
# checked (on the system's file sharing, with the build's demo launcher), files held by another
# program (with file_holder, which holds a file as a virus scanner does), the installer's own
# window that hears termination requests and the session's end, the tray sweep, the support
# bundle's gathering, the removal program's start.
file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/windows/*_test.cpp)
add_executable(system_tests ${sources})
target_link_libraries(system_tests PRIVATE test_support shell pipeline launcher_core unattended support_bundle gtest_main)
add_executable(file_holder windows/file_holder.cpp)
add_dependencies(system_tests file_holder)
kanvio_product_code(system_tests)
add_dependencies(system_tests KanvioSetup Clearout)  # the manifests are read from the built programs
add_dependencies(system_tests testservice)

# The DLL search on a system without SetDefaultDllDirectories (windows/dll_search_test.cpp): the
# probe loads DLLs the ways the programs do, and the marker DLLs carry system DLLs' names. The
# markers live in a folder of their own: beside the build's programs they would be the planted
# DLLs of every test. MODULE: no import library, which -lversion could find.
add_executable(dll-search-probe windows/dll_search_probe.cpp)
target_link_libraries(dll-search-probe PRIVATE platform)
kanvio_product_code(dll-search-probe)
add_dependencies(system_tests dll-search-probe)
foreach(name version msimg32 dwmapi)
  add_library(dll-marker-${name} MODULE windows/dll_marker.cpp)
  set_target_properties(dll-marker-${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name}
                        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/dll-markers)
  add_dependencies(system_tests dll-marker-${name})
endforeach()

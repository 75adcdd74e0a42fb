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

set(KANVIO_WINDOWS_TEST_AREAS behaviour)
foreach(area ${KANVIO_WINDOWS_TEST_AREAS})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${area}/*_test.cpp)
  add_executable(${area}_tests ${sources})
  target_include_directories(${area}_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${area}_tests PRIVATE common platform gtest gtest_main)
  kanvio_product_code(${area}_tests)
endforeach()

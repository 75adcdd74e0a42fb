# The Windows build (mingw-w64, cmake/windows/mingw-w64.cmake): static executables that need no
# DLL beyond those Windows ships, GUI programs, and the vendor tools taken from a Linux build of
# the same sources (KANVIO_HOST_TOOLS_DIR), since the build machine cannot run what it makes.
# _POSIX_THREAD_SAFE_FUNCTIONS: the C runtime's localtime_r and gmtime_r.
# WIN32: FLTK's headers choose their Windows side by it (strict C++ modes leave it undefined).
add_compile_definitions(WIN32 WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 ZIP_STATIC _POSIX_THREAD_SAFE_FUNCTIONS)
add_link_options(-static -static-libgcc -static-libstdc++ -s)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  # Large-address-aware: on 64-bit Windows a 32-bit process then has 4 GB of address space
  # instead of 2, which the launcher's image (it carries the package) and the extraction's
  # buffers may need. make-launcher bounds what a 32-bit launcher carries for 32-bit Windows.
  add_link_options(-Wl,--large-address-aware)
endif()
# Static archives only (CMake's platform file, read after the toolchain file, also lists the
# import libraries of DLLs, such as zlib's libz.dll.a).
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
set(ZLIB_USE_STATIC_LIBS ON)
include(${CMAKE_CURRENT_LIST_DIR}/DelayImports.cmake)

set(KANVIO_HOST_TOOLS_DIR "" CACHE PATH "Build folder of the Linux build whose tools the Windows build runs")
foreach(tool attach-resources make-launcher make-package make-script-store)
  add_executable(${tool} IMPORTED GLOBAL)
  file(GLOB_RECURSE found LIST_DIRECTORIES false "${KANVIO_HOST_TOOLS_DIR}/tools/*/${tool}")
  if(NOT found)
    message(FATAL_ERROR "The Linux build's ${tool} is missing under ${KANVIO_HOST_TOOLS_DIR}/tools: build it first (scripts/build-windows does)")
  endif()
  list(GET found 0 path)
  set_target_properties(${tool} PROPERTIES IMPORTED_LOCATION ${path})
endforeach()

# Brennic.exe, Pellago.exe and the demo launcher side by side in the build folder.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# The demo launcher: the launcher carrying the installer and a package of the demo product's
# update scripts, made with the vendor tools as a vendor makes the shipped one.
file(GLOB kanvio_demo_scripts ${PROJECT_SOURCE_DIR}/tools/demoproduct/sql/*.sql)
set(kanvio_demo_product ${CMAKE_BINARY_DIR}/demo/product)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/demo/inst.dll
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${kanvio_demo_product}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${kanvio_demo_product}/sql
  COMMAND ${CMAKE_COMMAND} -E copy ${kanvio_demo_scripts} ${kanvio_demo_product}/sql/
  COMMAND make-package --quiet ${kanvio_demo_product} ${CMAKE_BINARY_DIR}/demo/inst.dll
  DEPENDS ${kanvio_demo_scripts}
  COMMENT "Packing the demo product"
  VERBATIM)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/KanvioSetup.exe
  COMMAND make-launcher --launcher $<TARGET_FILE:Pellago> $<TARGET_FILE:Brennic> ${CMAKE_BINARY_DIR}/demo/inst.dll
          ${CMAKE_BINARY_DIR}/KanvioSetup.exe
  DEPENDS Pellago Brennic ${CMAKE_BINARY_DIR}/demo/inst.dll
  COMMENT "Making the demo launcher KanvioSetup.exe"
  VERBATIM)
add_custom_target(KanvioSetup ALL DEPENDS ${CMAKE_BINARY_DIR}/KanvioSetup.exe)

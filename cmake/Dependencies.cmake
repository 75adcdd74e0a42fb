# The libraries that the code links, found the same way on both builds: on Linux through
# pkg-config (Debian's packages), in the Windows build as the static libraries that
# scripts/build-windows-deps made from the upstream releases (KANVIO_WINDEPS_PREFIX).
#
# kanvio_pkg_module(PREFIX module [module...]) gives the target PkgConfig::PREFIX.
find_package(PkgConfig QUIET)
include(${CMAKE_CURRENT_LIST_DIR}/ZlibNg.cmake)

# Static libraries of the Windows build and the system libraries each needs.
set(kanvio_windows_libzip zip z bcrypt advapi32)
set(kanvio_windows_libmariadb mariadbclient z ws2_32 secur32 crypt32 shlwapi bcrypt advapi32)
set(kanvio_windows_libmdb mdb)

function(kanvio_pkg_module prefix)
  if(TARGET PkgConfig::${prefix})
    return()
  endif()
  if(NOT WIN32)
    pkg_search_module(${prefix} REQUIRED IMPORTED_TARGET ${ARGN})
    return()
  endif()
  list(GET ARGN 0 module)
  if(NOT DEFINED kanvio_windows_${module})
    message(FATAL_ERROR "kanvio_pkg_module: no Windows build of ${module}")
  endif()
  set(libraries)
  foreach(name ${kanvio_windows_${module}})
    find_library(kanvio_lib_${name} NAMES ${name} REQUIRED)
    list(APPEND libraries ${kanvio_lib_${name}})
  endforeach()
  add_library(PkgConfig::${prefix} INTERFACE IMPORTED GLOBAL)
  set(includes ${KANVIO_WINDEPS_PREFIX}/include)
  if(module STREQUAL "libmariadb")
    list(APPEND includes ${KANVIO_WINDEPS_PREFIX}/include/mariadb)
  endif()
  set_target_properties(PkgConfig::${prefix} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${includes}"
                        INTERFACE_LINK_LIBRARIES "${libraries}")
endfunction()

# FLTK's core library (the windows draw their pictures from pixels, so no image-format library),
# and what the windows need of the display system: X11 and fontconfig on Linux (fltk-config of
# Debian's package); in the Windows build the library that scripts/build-windows-deps made, with
# the system libraries FLTK's own package names for it.
function(kanvio_link_fltk target)
  if(WIN32)
    if(NOT TARGET kanvio_fltk)
      if(NOT EXISTS ${KANVIO_WINDEPS_PREFIX}/lib/libfltk.a)
        message(FATAL_ERROR "FLTK not found in ${KANVIO_WINDEPS_PREFIX}: run scripts/build-windows-deps")
      endif()
      add_library(kanvio_fltk STATIC IMPORTED GLOBAL)
      set_target_properties(kanvio_fltk PROPERTIES IMPORTED_LOCATION ${KANVIO_WINDEPS_PREFIX}/lib/libfltk.a
                            INTERFACE_LINK_LIBRARIES "comctl32;ws2_32")
    endif()
    target_include_directories(${target} SYSTEM PUBLIC ${KANVIO_WINDEPS_PREFIX}/include)
    target_link_libraries(${target} PUBLIC kanvio_fltk)
    return()
  endif()
  execute_process(COMMAND fltk-config --ldflags
                  OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "fltk-config not found: run scripts/install-deps")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  target_link_libraries(${target} PUBLIC ${flags} X11 fontconfig)
endfunction()

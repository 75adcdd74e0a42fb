# zlib-ng, the deflate and inflate codec of the archive layer: its own API (zng_ names) in a
# static library, so it never meets the system zlib that libzip, the image libraries and the
# database client bring into the same process. No Debian package of it exists here; the Linux
# builds make it from the upstream release in third_party/, checked against its line in
# third_party/SHA256SUMS, in the build folder and with its own flags (the sanitizer and fuzzer
# instrumentation and the warning flags of our code stay out of it). The Windows build links the
# library that scripts/build-windows-deps made (KANVIO_WINDEPS_PREFIX).
#
# kanvio_zlib_ng() gives the target kanvio::zlibng.
set(kanvio_zlib_ng_dir ${CMAKE_CURRENT_LIST_DIR}/../third_party)

function(kanvio_zlib_ng)
  if(TARGET kanvio::zlibng)
    return()
  endif()
  add_library(kanvio_zlibng INTERFACE)
  add_library(kanvio::zlibng ALIAS kanvio_zlibng)
  if(WIN32)
    find_library(kanvio_lib_z-ng NAMES z-ng REQUIRED NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
                 PATHS ${KANVIO_WINDEPS_PREFIX}/lib)
    target_include_directories(kanvio_zlibng SYSTEM INTERFACE ${KANVIO_WINDEPS_PREFIX}/include)
    target_link_libraries(kanvio_zlibng INTERFACE ${kanvio_lib_z-ng})
    return()
  endif()

  get_filename_component(upstream ${kanvio_zlib_ng_dir} ABSOLUTE)
  file(STRINGS ${upstream}/SHA256SUMS line REGEX "^[0-9a-f]+ +zlib-ng-[0-9.]+\\.tar\\.gz$")
  if(NOT line MATCHES "^([0-9a-f]+) +(zlib-ng-[0-9.]+\\.tar\\.gz)$")
    message(FATAL_ERROR "third_party/SHA256SUMS names no zlib-ng release")
  endif()
  set(sum ${CMAKE_MATCH_1})
  set(archive ${upstream}/${CMAKE_MATCH_2})

  include(ExternalProject)
  set(prefix ${CMAKE_BINARY_DIR}/zlib-ng)
  set(library ${prefix}/lib/${CMAKE_STATIC_LIBRARY_PREFIX}z-ng${CMAKE_STATIC_LIBRARY_SUFFIX})
  set(launcher)
  if(CMAKE_C_COMPILER_LAUNCHER)
    set(launcher -DCMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER})
  endif()
  # A build type of its own: the codec is the backup's processor time, in every build of ours.
  # The processor's vector units are found at run time, so the library runs on any x86-64.
  ExternalProject_Add(zlib_ng_build
    URL ${archive}
    URL_HASH SHA256=${sum}
    DOWNLOAD_EXTRACT_TIMESTAMP TRUE
    PREFIX ${prefix}
    INSTALL_DIR ${prefix}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER} ${launcher}
               -DCMAKE_INSTALL_PREFIX=<INSTALL_DIR> -DCMAKE_INSTALL_LIBDIR=lib
               -DCMAKE_INSTALL_INCLUDEDIR=include -DCMAKE_POSITION_INDEPENDENT_CODE=ON
               -DBUILD_SHARED_LIBS=OFF -DZLIB_COMPAT=OFF -DWITH_GZFILEOP=OFF
               -DZLIB_ENABLE_TESTS=OFF -DZLIBNG_ENABLE_TESTS=OFF -DWITH_GTEST=OFF
               -DWITH_NATIVE_INSTRUCTIONS=OFF -DWITH_RUNTIME_CPU_DETECTION=ON
    BUILD_BYPRODUCTS ${library})
  # The headers' folder must exist when the build is generated, before the library is built.
  file(MAKE_DIRECTORY ${prefix}/include)
  target_include_directories(kanvio_zlibng SYSTEM INTERFACE ${prefix}/include)
  target_link_libraries(kanvio_zlibng INTERFACE ${library})
  add_dependencies(kanvio_zlibng zlib_ng_build)
endfunction()

# Cross compilation for Windows with Debian's mingw-w64 (the posix thread model: the win32 model
# of GCC 12 has no std::thread): 64-bit by default, 32-bit through mingw-w64-i686.cmake, which
# names its triple before it reads this file. Libraries come from the compiler's own sysroot and
# from the folder of upstream builds (KANVIO_WINDEPS_PREFIX), always as static archives, so the
# executables need no DLL beyond those Windows ships.
set(CMAKE_SYSTEM_NAME Windows)
if(NOT KANVIO_MINGW_TRIPLE)
  set(KANVIO_MINGW_TRIPLE x86_64-w64-mingw32)
endif()
string(REGEX REPLACE "-.*" "" CMAKE_SYSTEM_PROCESSOR ${KANVIO_MINGW_TRIPLE})
set(CMAKE_C_COMPILER ${KANVIO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KANVIO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KANVIO_MINGW_TRIPLE}-windres)

if(NOT KANVIO_WINDEPS_PREFIX AND DEFINED ENV{KANVIO_WINDEPS_PREFIX})
  set(KANVIO_WINDEPS_PREFIX $ENV{KANVIO_WINDEPS_PREFIX})
endif()
# try_compile projects see the toolchain file again, without the cache.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KANVIO_WINDEPS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${KANVIO_MINGW_TRIPLE} ${KANVIO_WINDEPS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

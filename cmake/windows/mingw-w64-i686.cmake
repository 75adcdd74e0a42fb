# Cross compilation for 32-bit Windows (i686): the programs that are shipped, since they run on
# 32-bit Windows 7 as well as on 64-bit Windows.
set(KANVIO_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)

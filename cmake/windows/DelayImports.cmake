# Delay-loaded system DLLs. Windows looks for a program's imported DLLs in the program's own
# folder first, unless they are KnownDLLs, and it loads them before main: a DLL of such a name
# in Downloads or in the unpack folder would run with the installer's rights. So the imports
# that are not KnownDLLs of both Windows 7 and Windows 10 are bound when first called, after
# main has restricted the DLL search to System32 (win::RestrictDllSearchToSystem): for each, a
# delay-import library made with dlltool from the compiler's own import library takes its
# place on the link line (same name, searched first; by full path where a library is found
# by path). The loader helper (__delayLoadHelper2)
# comes with the mingw-w64 runtime. scripts/check-imports checks the programs' import tables.
# System DLLs the Windows programs bind on first use (not KnownDLLs). A plain variable, so that a
# DLL added here reaches build folders configured before.
set(KANVIO_DELAY_LOADED_DLLS comctl32 version bcrypt crypt32 secur32 iphlpapi)
unset(KANVIO_DELAY_LOADED_DLLS CACHE)
find_program(KANVIO_MINGW_NM ${KANVIO_MINGW_TRIPLE}-nm REQUIRED)
find_program(KANVIO_MINGW_DLLTOOL ${KANVIO_MINGW_TRIPLE}-dlltool REQUIRED)
set(delay_dir ${CMAKE_BINARY_DIR}/delay-imports)
file(MAKE_DIRECTORY ${delay_dir})
foreach(dll ${KANVIO_DELAY_LOADED_DLLS})
  find_library(KANVIO_IMPORT_LIB_${dll} NAMES lib${dll}.a PATHS /usr/${KANVIO_MINGW_TRIPLE}/lib NO_DEFAULT_PATH REQUIRED)
  execute_process(COMMAND ${KANVIO_MINGW_NM} -g --defined-only ${KANVIO_IMPORT_LIB_${dll}}
                  OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
  # Each function's import-address symbol: __imp_Name (64-bit), __imp__Name@N (32-bit stdcall).
  string(REGEX MATCHALL "[ \t]I __imp_[^\r\n]+" imports "${symbols}")
  set(def "LIBRARY ${dll}.dll\nEXPORTS\n")
  foreach(entry ${imports})
    string(REGEX REPLACE "^[ \t]I __imp_" "" name "${entry}")
    # The 32-bit symbols carry the C prefix "_"; only that one goes (a name may start with "_"
    # itself, like _TrackMouseEvent, and a regular expression would take every leading "_").
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
      string(SUBSTRING "${name}" 1 -1 name)
    endif()
    string(APPEND def "${name}\n")
  endforeach()
  file(WRITE ${delay_dir}/${dll}.def "${def}")
  # --kill-at: a 32-bit name@N is imported by its plain name, as the system exports it.
  execute_process(COMMAND ${KANVIO_MINGW_DLLTOOL} --kill-at --input-def ${delay_dir}/${dll}.def
                          --dllname ${dll}.dll --output-delaylib ${delay_dir}/lib${dll}.a
                  COMMAND_ERROR_IS_FATAL ANY)
  # The libraries that kanvio_pkg_module links by full path (Dependencies.cmake) take the
  # delay-import library from its cache entry.
  set(kanvio_lib_${dll} ${delay_dir}/lib${dll}.a CACHE FILEPATH "" FORCE)
endforeach()
add_link_options(-L${delay_dir})
# Every link goes through keep-delay-stubs.py, which keeps the stubs that the 32-bit linker would
# drop (the reason is in the script).
find_program(KANVIO_PYTHON3 python3 REQUIRED)
set_property(GLOBAL PROPERTY RULE_LAUNCH_LINK
  "${KANVIO_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/keep-delay-stubs.py ${KANVIO_MINGW_NM} ${delay_dir} --")

# Product code holds its texts as GBK bytes at run time, as the programs always have: the
# sources are UTF-8, the execution character set is GBK.
function(kanvio_product_code target)
  target_compile_options(${target} PRIVATE -finput-charset=UTF-8 -fexec-charset=GBK)
endfunction()

# The sources of <dir>/src for this build: every .cpp file below it, where a file of
# <dir>/src/win32/ takes the place of the file of the same name in the Windows build (the
# operating-system side of a part that the rest of it does not see) and is left out otherwise.
function(kanvio_sources out dir)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/src/*.cpp)
  file(GLOB windows_sources CONFIGURE_DEPENDS ${dir}/src/win32/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/src/win32/")
  if(WIN32)
    foreach(file ${windows_sources})
      get_filename_component(name ${file} NAME)
      list(REMOVE_ITEM sources ${dir}/src/${name})
    endforeach()
    list(APPEND sources ${windows_sources})
  endif()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# A library made of the sources of <dir>/src (kanvio_sources), with <dir>/include as its
# public headers.
function(kanvio_library name dir)
  kanvio_sources(sources ${dir})
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${dir}/include)
  kanvio_product_code(${name})
endfunction()

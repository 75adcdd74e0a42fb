# Product code holds its texts as GBK bytes at run time, as the programs always have: the
# sources are UTF-8, the execution character set is GBK.
function(kanvio_product_code target)
  target_compile_options(${target} PRIVATE -finput-charset=UTF-8 -fexec-charset=GBK)
endfunction()

# A library made of every .cpp file below <dir>/src, with <dir>/include as its public headers.
function(kanvio_library name dir)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/src/*.cpp)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${dir}/include)
  kanvio_product_code(${name})
endfunction()

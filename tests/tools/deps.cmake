# The tool tests run the built programs.
add_dependencies(${area}_tests winroot)

# The built programs whose version blocks are checked.
add_dependencies(${area}_tests Brennic Clearout Pellago)

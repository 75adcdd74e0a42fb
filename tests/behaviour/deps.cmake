# The registry tool rows run the machine root's tool (winroot reg), as reg.exe runs on Windows.
add_dependencies(${area}_tests winroot)

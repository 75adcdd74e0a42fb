# The service tests run the test service program and the machine tool.
add_dependencies(${area}_tests testservice winroot)

# The tool tests run the built programs.
add_dependencies(${area}_tests winroot make-launcher)
# The Windows server program's translation of my.ini is plain C++: tested here on its own.
target_sources(${area}_tests PRIVATE ${PROJECT_SOURCE_DIR}/tools/winedbserver/option_translation.cpp)
target_include_directories(${area}_tests PRIVATE ${PROJECT_SOURCE_DIR}/tools/winedbserver)
# The release test compares the winget manifests with what the installer registers and with the
# switches its parser takes.
target_link_libraries(${area}_tests PRIVATE pipeline unattended)
add_dependencies(${area}_tests Brennic)

# The shell tests drive the real windows, and carry the installer's version block so that the
# main window reads its build settings as the installed program does.
target_link_libraries(${area}_tests PRIVATE shell)
kanvio_attach_resources(${area}_tests VERSION_INFO ${PROJECT_SOURCE_DIR}/resources/brennic_version.txt.in)
# The end-to-end test runs the installer program.
add_dependencies(${area}_tests Brennic)
# One connection to the test display for the whole program, made with retries.
target_sources(${area}_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/shell/test_display.cpp)
# The start-up refusal whose message needs the tall error dialog.
target_link_libraries(${area}_tests PRIVATE startup)

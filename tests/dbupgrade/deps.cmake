# The database upgrade under test; the script stores of the fixtures are made with the vendor's
# writer, the stored credentials with the configuration writer, and the tests talk to a real
# MariaDB server.
target_sources(${area}_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/db_fixture.cpp)
target_link_libraries(${area}_tests PRIVATE dbupgrade dbservice jetwriter)

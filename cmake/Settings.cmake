# Installer and build settings: one place, overridable with -D at configure time.
set(KANVIO_MAKER_NAME "Velmora" CACHE STRING "The maker's name in the version blocks")
set(KANVIO_WEB_ADDRESS "http://www.velmora.example" CACHE STRING "The product web address")
set(KANVIO_LAUNCHER_COPYRIGHT "Copyright (C) ${KANVIO_MAKER_NAME}" CACHE STRING
    "The launcher's fallback for an empty LegalCopyright value")
set(KANVIO_PACKAGE_PASSWORD "qx" CACHE STRING "Password of the package and of every smart backup")
set(KANVIO_DB_PASSWORD "7294" CACHE STRING "Password of the product database's root account")
configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in
               ${CMAKE_BINARY_DIR}/generated/common/build_settings.h @ONLY)

# External libraries: libcups (through cups-config), libplist, GoogleTest.
find_package(PkgConfig REQUIRED)
pkg_check_modules(PLIST REQUIRED IMPORTED_TARGET libplist-2.0)
pkg_check_modules(DBUS REQUIRED IMPORTED_TARGET dbus-1)

find_program(CUPS_CONFIG cups-config REQUIRED)
execute_process(COMMAND ${CUPS_CONFIG} --libs OUTPUT_VARIABLE CUPS_LIBS OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${CUPS_CONFIG} --cflags OUTPUT_VARIABLE CUPS_CFLAGS OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${CUPS_CONFIG} --serverbin OUTPUT_VARIABLE CUPS_SERVERBIN OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${CUPS_CONFIG} --datadir OUTPUT_VARIABLE CUPS_DATADIR OUTPUT_STRIP_TRAILING_WHITESPACE)
separate_arguments(CUPS_LIBS_LIST UNIX_COMMAND "${CUPS_LIBS}")
separate_arguments(CUPS_CFLAGS_LIST UNIX_COMMAND "${CUPS_CFLAGS}")
add_library(norvi_cups INTERFACE)
target_link_libraries(norvi_cups INTERFACE ${CUPS_LIBS_LIST})
target_compile_options(norvi_cups INTERFACE ${CUPS_CFLAGS_LIST} -Wno-deprecated-declarations)

# Where `cmake --install` puts the filter and the sample PPD.  The PPD tree
# /usr/share/ppd is searched by cupsd's driver listing (lpadmin -m, lpinfo -m).
set(NORVI_CUPS_FILTER_DIR "${CUPS_SERVERBIN}/filter" CACHE PATH "CUPS filter folder")
set(NORVI_PPD_DIR "/usr/share/ppd/norvi" CACHE PATH "Folder for the sample PPDs")

# Install folders of the print dialog side: plug-in bundles and shared data.
include(GNUInstallDirs)
set(NORVI_PLUGIN_INSTALL_DIR "${CMAKE_INSTALL_FULL_LIBDIR}/norvi/plugins" CACHE PATH
    "Folder of the print-dialog plug-in bundles")
set(NORVI_MODULE_INSTALL_DIR "${CMAKE_INSTALL_FULL_LIBDIR}/norvi" CACHE PATH
    "Folder of modules the filter loads on demand (the cover renderer)")
set(NORVI_DATA_INSTALL_DIR "${CMAKE_INSTALL_FULL_DATADIR}/norvi" CACHE PATH
    "Folder of shared data (the sample job)")

# Qt6 Widgets and UiTools for the print dialog and the plug-ins.  The fuzz
# build covers the parsers only and leaves the drawing side out.
if(NORVI_FUZZ)
    set(NORVI_QT OFF)
else()
    set(NORVI_QT ON)
    find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets UiTools)
endif()

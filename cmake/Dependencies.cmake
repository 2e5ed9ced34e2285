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

# Install folders.  The filter side (NorviPSFilter, the PPD, the cover renderer module the
# filter loads, the store folders) goes where CUPS and the filter look for it, fixed when
# configuring: the filter lives in CUPS's folder, not under our prefix.  The dialog side
# (norvi-print, the plug-in bundles, the sample job, the desktop entry, icons and manual
# pages) is relative to the install prefix, so `cmake --install --prefix DIR` moves it, and
# norvi-print finds its plug-ins and data from its own folder (platform/Paths.cpp).
# GNUInstallDirs' CMAKE_INSTALL_LIBDIR and CMAKE_INSTALL_DATADIR choose the folders.
include(GNUInstallDirs)
set(NORVI_MODULE_INSTALL_DIR "${CMAKE_INSTALL_FULL_LIBDIR}/norvi")
set(NORVI_PLUGIN_INSTALL_DIR "${CMAKE_INSTALL_LIBDIR}/norvi/plugins")
set(NORVI_DATA_INSTALL_DIR "${CMAKE_INSTALL_DATADIR}/norvi")
# The same folders as the running programs see them: in full under the configured prefix,
# and from the programs' own folder (<prefix>/bin).
foreach(kind PLUGIN DATA)
    cmake_path(ABSOLUTE_PATH NORVI_${kind}_INSTALL_DIR BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}"
        OUTPUT_VARIABLE NORVI_${kind}_DIR_FULL)
    file(RELATIVE_PATH NORVI_${kind}_DIR_FROM_BIN "${CMAKE_INSTALL_FULL_BINDIR}" "${NORVI_${kind}_DIR_FULL}")
endforeach()

# Files the package's maintainer scripts make instead (the store folders with their owners
# and modes): a package build turns this off.
option(NORVI_INSTALL_STATE_DIRS "Make the cover image store and status-monitor folders on install" ON)

# Qt6 Widgets and UiTools for the print dialog and the plug-ins.  The fuzz
# build covers the parsers only and leaves the drawing side out.
if(NORVI_FUZZ)
    set(NORVI_QT OFF)
else()
    set(NORVI_QT ON)
    find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets UiTools)
endif()

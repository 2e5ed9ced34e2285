# External libraries: libcups (through cups-config), libplist, GoogleTest.
find_package(PkgConfig REQUIRED)
pkg_check_modules(PLIST REQUIRED IMPORTED_TARGET libplist-2.0)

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

# norvi_add_plugin(): builds one print-dialog plug-in bundle folder.
#
#   norvi_add_plugin(<Name>
#       IDENTIFIER <bundle identifier>       also the pane's option kind
#       SIGNATURE <four characters>          creator code and control-ID signature
#       INTERFACE <name>                     "<name>.ui" among the resources, holding window <name>
#       TITLE_KEY <key>                      pane title key in the "Localizable" table
#       MAX_WIDTH <pixels> MAX_HEIGHT <pixels>
#       FACTORY_UUID <uuid>                  the factory's identifier
#       [HELP_BOOK <folder>]                 help book folder among the resources
#       [INFO_EXTRA <file>]                  plist <key>/<value> pairs added to Info.plist
#       SOURCES <files...>                   the plug-in's hooks and pane code
#       RESOURCES <files...>                 paths under the plug-in's Resources/ folder
#                                            (string tables as strings/<lang>/<Table>.po)
#       [LIBRARIES <targets...>]             further libraries to link
#       [NO_INSTALL])                        build only (test plug-ins)
#
# The result is ${CMAKE_BINARY_DIR}/plugins/<Name>.plugin/ holding Info.plist,
# <Name>.so and Resources/.  The shared object contains the shared frame and
# exports only MyCFPlugInFactory: everything is compiled with hidden
# visibility and linked with a version script, so that the hooks of two
# plug-ins loaded into one dialog never bind to each other.
#
# Factory identifiers reserved for the suite's plug-ins:
#   NorviJobType          F9935E1B-10A7-4F39-AED7-478D39F8A8E7
#   NorviImaging          FA413E85-EFA9-4CF8-B5F4-F17896D0CABD
#   NorviTroubleshooting  25E364D1-44ED-4820-9CC2-47A0AB74D51E
#   NorviFinishing        AF37371D-664D-4D00-9099-94DC14B461B7
#   NorviPaperOptions     EFB9CC0B-AE59-45FB-B4EB-9FBF110B074E

set(NORVI_PLUGIN_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})
set(NORVI_PDE_TYPE_UUID "1E6BD8E4-B189-4FDB-A9B4-081D4B83A01B")

function(norvi_add_plugin name)
    cmake_parse_arguments(P "NO_INSTALL"
        "IDENTIFIER;SIGNATURE;INTERFACE;TITLE_KEY;MAX_WIDTH;MAX_HEIGHT;FACTORY_UUID;HELP_BOOK;INFO_EXTRA"
        "SOURCES;RESOURCES;LIBRARIES" ${ARGN})
    foreach(required IDENTIFIER SIGNATURE INTERFACE TITLE_KEY MAX_WIDTH MAX_HEIGHT FACTORY_UUID SOURCES)
        if(NOT P_${required})
            message(FATAL_ERROR "norvi_add_plugin(${name}): ${required} is required")
        endif()
    endforeach()
    string(LENGTH "${P_SIGNATURE}" sigLength)
    if(NOT sigLength EQUAL 4)
        message(FATAL_ERROR "norvi_add_plugin(${name}): SIGNATURE must have four characters")
    endif()

    set(bundle ${CMAKE_BINARY_DIR}/plugins/${name}.plugin)
    set(generated ${CMAKE_CURRENT_BINARY_DIR}/${name}-generated)

    # The per-plug-in constants of the frame, and the information list, from
    # the same arguments.
    set(PLUGIN_NAME ${name})
    set(PLUGIN_IDENTIFIER ${P_IDENTIFIER})
    set(PLUGIN_SIGNATURE ${P_SIGNATURE})
    set(PLUGIN_INTERFACE ${P_INTERFACE})
    set(PLUGIN_TITLE_KEY ${P_TITLE_KEY})
    set(PLUGIN_MAX_WIDTH ${P_MAX_WIDTH})
    set(PLUGIN_MAX_HEIGHT ${P_MAX_HEIGHT})
    set(PLUGIN_FACTORY_UUID ${P_FACTORY_UUID})
    set(PLUGIN_TYPE_UUID ${NORVI_PDE_TYPE_UUID})
    set(PLUGIN_HELP_BOOK "")
    if(P_HELP_BOOK)
        set(PLUGIN_HELP_BOOK "    <key>CFBundleHelpBookName</key>\n    <string>${P_HELP_BOOK}</string>\n")
    endif()
    set(PLUGIN_INFO_EXTRA "")
    if(P_INFO_EXTRA)
        file(READ ${P_INFO_EXTRA} PLUGIN_INFO_EXTRA)
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${P_INFO_EXTRA})
    endif()
    configure_file(${NORVI_PLUGIN_CMAKE_DIR}/PlugInConstants.cpp.in ${generated}/PlugInConstants.cpp @ONLY)
    configure_file(${NORVI_PLUGIN_CMAKE_DIR}/PlugInInfo.plist.in ${bundle}/Info.plist @ONLY)

    add_library(${name} MODULE ${P_SOURCES} ${generated}/PlugInConstants.cpp)
    set_target_properties(${name} PROPERTIES
        PREFIX ""
        OUTPUT_NAME ${name}
        LIBRARY_OUTPUT_DIRECTORY ${bundle}
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
    target_link_libraries(${name} PRIVATE norvi_pde_frame ${P_LIBRARIES})
    target_link_options(${name} PRIVATE
        -Wl,--no-undefined
        -Wl,--version-script=${NORVI_PLUGIN_CMAKE_DIR}/PlugInExports.map)
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${NORVI_PLUGIN_CMAKE_DIR}/PlugInExports.map)

    # Resources are copied into the bundle, keeping their paths under Resources/.
    set(copied "")
    foreach(resource ${P_RESOURCES})
        set(source ${CMAKE_CURRENT_SOURCE_DIR}/Resources/${resource})
        set(target ${bundle}/Resources/${resource})
        add_custom_command(OUTPUT ${target}
            COMMAND ${CMAKE_COMMAND} -E copy_if_different ${source} ${target}
            DEPENDS ${source}
            COMMENT "Copying ${name}.plugin/Resources/${resource}")
        list(APPEND copied ${target})
    endforeach()
    add_custom_target(${name}_resources DEPENDS ${copied})
    add_dependencies(${name} ${name}_resources)

    if(NOT P_NO_INSTALL)
        install(DIRECTORY ${bundle} DESTINATION ${NORVI_PLUGIN_INSTALL_DIR} USE_SOURCE_PERMISSIONS)
    endif()
endfunction()

# loom_add_au_plugin(<target> FACTORY <symbol> SOURCES <export unit and sources...>
#                    [LINK <libraries...>] [OUTPUT_NAME <name>] [OUTPUT_DIRECTORY <dir>]
#                    [BUNDLE_NAME <name>] [BUNDLE_ID <id>] [NAME <text>] [TYPE <code>] [SUBTYPE <code>]
#                    [MANUFACTURER <code>] [VERSION <integer>] [TAGS <tags...>])
# An Audio Unit v2 module whose only exported symbol is the factory function FACTORY.
# Elsewhere than macOS: lib<name>.so (default name: the target), linked against the platform
# stand-in as a bundle links the frameworks, found beside it through a $ORIGIN run path;
# hidden visibility, a version script, no undefined symbols, and with tests on a ctest that
# checks the exported symbols (loom_module_exports). A unit built on the installed package gets
# a copy of the stand-in beside it (in loom's own build both are written to the top of the build
# folder). On macOS: <BUNDLE_NAME>.component with an Info.plist holding one AudioComponents
# entry (type, subtype, manufacturer, name, version, factoryFunction, tags).

include_guard(GLOBAL)

function(loom_add_au_plugin target)
  cmake_parse_arguments(PARSE_ARGV 1 arg ""
    "FACTORY;OUTPUT_NAME;OUTPUT_DIRECTORY;BUNDLE_NAME;BUNDLE_ID;NAME;TYPE;SUBTYPE;MANUFACTURER;VERSION"
    "SOURCES;LINK;TAGS")
  if(NOT arg_FACTORY)
    message(FATAL_ERROR "loom_add_au_plugin(${target}): FACTORY is required")
  endif()
  foreach(pair OUTPUT_NAME:${target} OUTPUT_DIRECTORY:${CMAKE_CURRENT_BINARY_DIR} BUNDLE_NAME:${target}
               BUNDLE_ID:loom.${target} NAME:${target} TYPE:aufx SUBTYPE:Loom MANUFACTURER:Loom VERSION:65536)
    string(REPLACE ":" ";" kv "${pair}")
    list(GET kv 0 key)
    list(GET kv 1 default)
    if(NOT arg_${key})
      set(arg_${key} "${default}")
    endif()
  endforeach()
  set(here ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  add_library(${target} MODULE ${arg_SOURCES})
  target_link_libraries(${target} PRIVATE ${arg_LINK} loom::loom_au)
  set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${arg_OUTPUT_DIRECTORY})
  if(APPLE)
    set(AU_BUNDLE_NAME ${arg_BUNDLE_NAME})
    set(AU_BUNDLE_ID ${arg_BUNDLE_ID})
    set(AU_NAME ${arg_NAME})
    set(AU_TYPE ${arg_TYPE})
    set(AU_SUBTYPE ${arg_SUBTYPE})
    set(AU_MANUFACTURER ${arg_MANUFACTURER})
    set(AU_VERSION ${arg_VERSION})
    set(AU_FACTORY ${arg_FACTORY})
    set(AU_TAGS "")
    foreach(tag IN LISTS arg_TAGS)
      string(APPEND AU_TAGS "\t\t\t\t<string>${tag}</string>\n")
    endforeach()
    configure_file(${here}/Info.plist.in ${CMAKE_CURRENT_BINARY_DIR}/${target}.Info.plist @ONLY)
    set_target_properties(${target} PROPERTIES
      BUNDLE TRUE
      BUNDLE_EXTENSION component
      OUTPUT_NAME ${arg_BUNDLE_NAME}
      MACOSX_BUNDLE_INFO_PLIST ${CMAKE_CURRENT_BINARY_DIR}/${target}.Info.plist)
  else()
    set(version_script ${CMAKE_CURRENT_BINARY_DIR}/${target}.version)
    file(CONFIGURE OUTPUT ${version_script} CONTENT "{\n  global:\n    ${arg_FACTORY};\n  local:\n    *;\n};\n")
    set_target_properties(${target} PROPERTIES
      PREFIX "lib"
      OUTPUT_NAME ${arg_OUTPUT_NAME}
      SUFFIX ".so"
      BUILD_WITH_INSTALL_RPATH TRUE
      INSTALL_RPATH "$ORIGIN")
    get_target_property(installed loom::loom_au_platform IMPORTED)
    if(installed)
      add_custom_command(TARGET ${target} POST_BUILD
                         COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:loom::loom_au_platform>
                                 $<TARGET_FILE_DIR:${target}>
                         VERBATIM)
    endif()
  endif()
  loom_module_exports(${target} SYMBOL ${arg_FACTORY} VERSION_SCRIPT "${version_script}"
                      TEST ${target}.ExportsOnly${arg_FACTORY})
endfunction()

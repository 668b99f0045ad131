# loom_add_lv2_plugin(<target> SOURCES <export unit and sources...> [LINK <libraries...>]
#                     [OUTPUT_NAME <name>] [OUTPUT_DIRECTORY <dir>] [LICENSE <uri>] [UI <ui target>])
# An LV2 bundle <OUTPUT_DIRECTORY>/<name>.lv2/ (default name: the target) holding the module
# <name>.so, whose only exported symbol is lv2_descriptor (hidden visibility, a version script,
# no undefined symbols: loom_module_exports), and its Turtle data, manifest.ttl and <name>.ttl.
# The data is written after each link by <target>_bundle, the generic bundle writer linked with
# the same sources, from the export unit's registry; LICENSE becomes the plug-ins' doap:license.
# With tests on, ctest checks the exported symbols. UI names the target of the editor's UI module
# (loom_add_lv2_ui), which the manifest then offers as the plug-in's X11 UI.

include_guard(GLOBAL)

function(loom_add_lv2_plugin target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "OUTPUT_NAME;OUTPUT_DIRECTORY;LICENSE;UI" "SOURCES;LINK")
  if(NOT arg_OUTPUT_NAME)
    set(arg_OUTPUT_NAME ${target})
  endif()
  if(NOT arg_OUTPUT_DIRECTORY)
    set(arg_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  set(bundle ${arg_OUTPUT_DIRECTORY}/${arg_OUTPUT_NAME}.lv2)

  add_library(${target} MODULE ${arg_SOURCES})
  target_link_libraries(${target} PRIVATE ${arg_LINK} loom::loom_lv2)
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    OUTPUT_NAME ${arg_OUTPUT_NAME}
    SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY ${bundle})
  loom_module_exports(${target} SYMBOL lv2_descriptor
                      VERSION_SCRIPT ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/lv2_descriptor.version
                      TEST ${target}.ExportsOnlyLv2Descriptor)

  # The bundle writer: the same export unit and plug-in, with a main that writes the data.
  # Its main lies beside this file once installed, in generator/ in loom's source tree.
  set(bundle_main ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/bundle_main.cpp)
  if(NOT EXISTS ${bundle_main})
    get_filename_component(bundle_main ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../generator/bundle_main.cpp ABSOLUTE)
  endif()
  add_executable(${target}_bundle ${bundle_main} ${arg_SOURCES})
  target_link_libraries(${target}_bundle PRIVATE ${arg_LINK} loom::loom_lv2)
  loom_own_warnings(${target}_bundle)
  add_dependencies(${target} ${target}_bundle)
  set(ui_argument "")
  if(arg_UI)
    set(ui_argument --ui=$<TARGET_FILE_NAME:${arg_UI}>)
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
                     COMMAND ${target}_bundle ${bundle} $<TARGET_FILE_NAME:${target}> ${arg_OUTPUT_NAME}.ttl ${arg_LICENSE}
                             ${ui_argument}
                     COMMENT "Writing the Turtle data of ${arg_OUTPUT_NAME}.lv2"
                     VERBATIM)
endfunction()

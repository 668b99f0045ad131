# loom_add_lv2_ui(<target> SOURCES <UI export unit and sources...> [LINK <libraries...>]
#                 BUNDLE <plug-in target> BUNDLE_DIR <its bundle folder> [OUTPUT_NAME <name>])
# The editor's UI module <name>.so (default: the target) in the bundle folder of the LV2 plug-in
# <plug-in target> (loom_add_lv2_plugin, which names this target as its UI), exporting only
# lv2ui_descriptor. It links loom_gui: shared system libraries only (xcb, freetype, fontconfig),
# and the plug-in module itself gains nothing.

include_guard(GLOBAL)

function(loom_add_lv2_ui target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "OUTPUT_NAME;BUNDLE;BUNDLE_DIR" "SOURCES;LINK")
  if(NOT arg_OUTPUT_NAME)
    set(arg_OUTPUT_NAME ${target})
  endif()
  add_library(${target} MODULE ${arg_SOURCES})
  target_link_libraries(${target} PRIVATE ${arg_LINK} loom_gui_lv2)
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    OUTPUT_NAME ${arg_OUTPUT_NAME}
    SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY ${arg_BUNDLE_DIR})
  loom_module_exports(${target} SYMBOL lv2ui_descriptor
                      VERSION_SCRIPT ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/lv2ui_descriptor.version
                      TEST ${target}.ExportsOnlyLv2uiDescriptor)
  add_dependencies(${arg_BUNDLE} ${target})
endfunction()

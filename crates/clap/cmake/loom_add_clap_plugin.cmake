# loom_add_clap_plugin(<target> SOURCES <export unit and sources...> [LINK <libraries...>]
#                      [OUTPUT_NAME <name>] [OUTPUT_DIRECTORY <dir>])
# A CLAP plug-in module <name>.clap (default name: the target) whose only exported symbol is
# clap_entry: hidden visibility, a version script, no undefined symbols (loom_module_exports).
# With tests on, ctest checks the exported symbols.

include_guard(GLOBAL)

function(loom_add_clap_plugin target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "OUTPUT_NAME;OUTPUT_DIRECTORY" "SOURCES;LINK")
  if(NOT arg_OUTPUT_NAME)
    set(arg_OUTPUT_NAME ${target})
  endif()
  if(NOT arg_OUTPUT_DIRECTORY)
    set(arg_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  add_library(${target} MODULE ${arg_SOURCES})
  target_link_libraries(${target} PRIVATE ${arg_LINK} loom::loom_clap)
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    OUTPUT_NAME ${arg_OUTPUT_NAME}
    SUFFIX ".clap"
    LIBRARY_OUTPUT_DIRECTORY ${arg_OUTPUT_DIRECTORY})
  if(APPLE)
    # A bundle <name>.clap.
    set_target_properties(${target} PROPERTIES BUNDLE TRUE BUNDLE_EXTENSION clap SUFFIX "")
  endif()
  loom_module_exports(${target} SYMBOL clap_entry VERSION_SCRIPT ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/clap_entry.version
                      TEST ${target}.ExportsOnlyClapEntry)
endfunction()

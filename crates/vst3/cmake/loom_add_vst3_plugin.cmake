# loom_add_vst3_plugin(<target> SOURCES <export unit and sources...> [LINK <libraries...>]
#                      [OUTPUT_NAME <name>] [OUTPUT_DIRECTORY <dir>]
#                      [BUNDLE_ID <reverse-DNS id>] [VERSION <version>])
# A VST 3 bundle <OUTPUT_DIRECTORY>/<name>.vst3/ (default name: the target). On Linux it holds
# Contents/<machine>-linux/<name>.so, whose only exported symbols are GetPluginFactory,
# ModuleEntry and ModuleExit (hidden visibility, a version script, no undefined symbols:
# loom_module_exports), and Contents/Resources/moduleinfo.json, which <target>_module_info, the
# same export unit linked with a generic main, writes from the module's factory after each
# link. On macOS it is a bundle Contents/MacOS/<name> with an Info.plist (BUNDLE_ID, default
# "loom.<name>"; VERSION, default 1.0.0), exporting GetPluginFactory, bundleEntry and bundleExit
# (not built or tested here). On Windows it is Contents/x86_64-win/<name>.vst3, a DLL exporting
# GetPluginFactory, InitDll and ExitDll. With tests on, ctest
# checks the exported symbols.

include_guard(GLOBAL)

function(loom_add_vst3_plugin target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "OUTPUT_NAME;OUTPUT_DIRECTORY;BUNDLE_ID;VERSION" "SOURCES;LINK")
  if(NOT arg_OUTPUT_NAME)
    set(arg_OUTPUT_NAME ${target})
  endif()
  if(NOT arg_OUTPUT_DIRECTORY)
    set(arg_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  set(bundle ${arg_OUTPUT_DIRECTORY}/${arg_OUTPUT_NAME}.vst3)

  add_library(${target} MODULE ${arg_SOURCES})
  target_link_libraries(${target} PRIVATE ${arg_LINK} loom::loom_vst3)
  if(APPLE)
    set(VST3_NAME ${arg_OUTPUT_NAME})
    set(VST3_BUNDLE_ID ${arg_BUNDLE_ID})
    if(NOT VST3_BUNDLE_ID)
      set(VST3_BUNDLE_ID loom.${arg_OUTPUT_NAME})
    endif()
    set(VST3_VERSION ${arg_VERSION})
    if(NOT VST3_VERSION)
      set(VST3_VERSION 1.0.0)
    endif()
    configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/Vst3Info.plist.in ${CMAKE_CURRENT_BINARY_DIR}/${target}.Info.plist
                   @ONLY)
    set_target_properties(${target} PROPERTIES
      BUNDLE TRUE BUNDLE_EXTENSION vst3 OUTPUT_NAME ${arg_OUTPUT_NAME}
      LIBRARY_OUTPUT_DIRECTORY ${arg_OUTPUT_DIRECTORY}
      MACOSX_BUNDLE_INFO_PLIST ${CMAKE_CURRENT_BINARY_DIR}/${target}.Info.plist)
    loom_module_exports(${target} SYMBOL GetPluginFactory bundleEntry bundleExit
                        VERSION_SCRIPT ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/vst3_module.version
                        TEST ${target}.ExportsOnlyModuleFunctions)
    set(resources ${bundle}/Contents/Resources)
  elseif(WIN32)
    # Contents/x86_64-win/<name>.vst3, a DLL exporting GetPluginFactory, InitDll and ExitDll.
    set_target_properties(${target} PROPERTIES
      PREFIX ""
      OUTPUT_NAME ${arg_OUTPUT_NAME}
      SUFFIX ".vst3"
      LIBRARY_OUTPUT_DIRECTORY ${bundle}/Contents/x86_64-win)
    loom_module_exports(${target} SYMBOL GetPluginFactory InitDll ExitDll
                        VERSION_SCRIPT ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/vst3_module.version
                        TEST ${target}.ExportsOnlyModuleFunctions)
    set(resources ${bundle}/Contents/Resources)
  else()
    # The machine folder: uname -m plus -linux (x86_64-linux, aarch64-linux).
    set(machine ${CMAKE_SYSTEM_PROCESSOR})
    if(machine STREQUAL "AMD64" OR machine STREQUAL "amd64")
      set(machine x86_64)
    elseif(machine STREQUAL "arm64")
      set(machine aarch64)
    endif()
    set_target_properties(${target} PROPERTIES
      PREFIX ""
      OUTPUT_NAME ${arg_OUTPUT_NAME}
      SUFFIX ".so"
      LIBRARY_OUTPUT_DIRECTORY ${bundle}/Contents/${machine}-linux)
    loom_module_exports(${target} SYMBOL GetPluginFactory ModuleEntry ModuleExit
                        VERSION_SCRIPT ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/vst3_module.version
                        TEST ${target}.ExportsOnlyModuleFunctions)
    set(resources ${bundle}/Contents/Resources)
  endif()

  # The moduleinfo.json writer: the same export unit and plug-in, with a main that writes it.
  # Its main lies beside this file once installed, in generator/ in loom's source tree.
  set(info_main ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/module_info_main.cpp)
  if(NOT EXISTS ${info_main})
    get_filename_component(info_main ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../generator/module_info_main.cpp ABSOLUTE)
  endif()
  add_executable(${target}_module_info ${info_main} ${arg_SOURCES})
  target_link_libraries(${target}_module_info PRIVATE ${arg_LINK} loom::loom_vst3)
  loom_own_warnings(${target}_module_info)
  add_dependencies(${target} ${target}_module_info)
  add_custom_command(TARGET ${target} POST_BUILD
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${resources}
                     COMMAND ${target}_module_info ${resources}/moduleinfo.json ${arg_OUTPUT_NAME}
                     COMMENT "Writing the moduleinfo.json of ${arg_OUTPUT_NAME}.vst3"
                     VERBATIM)
endfunction()

# What every plug-in module shares, whatever its format; the functions loom_add_clap_plugin,
# loom_add_au_plugin and loom_add_lv2_plugin call these, in loom's own build and from the
# installed package alike (this file sits beside check_exports.cmake in both).

include_guard(GLOBAL)

# loom_own_warnings(<target>): loom's warnings (loom_warnings) on a target that one of the
# plug-in functions made, in loom's own build; a project built on the installed package keeps
# its own warning flags.
function(loom_own_warnings target)
  if(TARGET loom_warnings)
    target_link_libraries(${target} PRIVATE loom_warnings)
  endif()
endfunction()

# loom_module_exports(<target> SYMBOL <names...> VERSION_SCRIPT <file> TEST <test name>)
# Makes the module <target> export the SYMBOL names and nothing else: hidden visibility and loom's
# warnings; on macOS an exported-symbols list of each _SYMBOL; on Windows a module-definition file
# of the SYMBOL names, a static run time and tests of the export and import tables; elsewhere the version script, no
# undefined symbols (LOOM_NO_UNDEFINED in loom's own build, else -z defs), unused sections
# dropped, stripped in Release, and, with tests on (LOOM_TESTS in loom's own build, BUILD_TESTING
# in a project that includes CTest), the ctest TEST that checks the module's defined dynamic
# symbols are exactly the SYMBOL names.
function(loom_module_exports target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "VERSION_SCRIPT;TEST" "SYMBOL")
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  loom_own_warnings(${target})
  if(APPLE)
    foreach(symbol IN LISTS arg_SYMBOL)
      target_link_options(${target} PRIVATE -Wl,-exported_symbol,_${symbol})
    endforeach()
    return()
  endif()
  if(WIN32)
    # A DLL exports what its module-definition file lists, and nothing else; it links the C++
    # runtime, libgcc and winpthread statically (-static), so it needs only system DLLs.
    set(def ${CMAKE_CURRENT_BINARY_DIR}/${target}.def)
    list(JOIN arg_SYMBOL "\n  " listed)
    file(CONFIGURE OUTPUT ${def} CONTENT "EXPORTS\n  ${listed}\n")
    target_sources(${target} PRIVATE ${def})
    target_link_options(${target} PRIVATE -static -Wl,--gc-sections $<$<CONFIG:Release>:-s>)
    if(LOOM_TESTS OR BUILD_TESTING)
      list(JOIN arg_SYMBOL "," symbols)
      add_test(NAME ${arg_TEST}
               COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DMODULE=$<TARGET_FILE:${target}>
                       -DSYMBOLS=${symbols} -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/check_exports_pe.cmake)
      add_test(NAME ${target}.ImportsOnlySystemDlls
               COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DMODULE=$<TARGET_FILE:${target}>
                       -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/check_imports_pe.cmake)
    endif()
    return()
  endif()
  if(DEFINED LOOM_NO_UNDEFINED)
    set(no_undefined ${LOOM_NO_UNDEFINED})
  else()
    set(no_undefined -Wl,-z,defs)
  endif()
  target_link_options(${target} PRIVATE -Wl,--version-script=${arg_VERSION_SCRIPT} ${no_undefined}
                      -Wl,--gc-sections $<$<CONFIG:Release>:-s>)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${arg_VERSION_SCRIPT})
  if(LOOM_TESTS OR BUILD_TESTING)
    list(JOIN arg_SYMBOL "," symbols)
    add_test(NAME ${arg_TEST}
             COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DMODULE=$<TARGET_FILE:${target}> -DSYMBOLS=${symbols}
                     -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/check_exports.cmake)
  endif()
endfunction()

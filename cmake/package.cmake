# The installable package. `cmake --install <build> [--prefix <dir>]` puts the framework's
# libraries in <prefix>/lib, their headers in <prefix>/include and the CMake package in
# <prefix>/lib/cmake/loom: loomConfig.cmake, its version file, the exported targets
# loom::<library>, and the plug-in functions with the files they read (the version scripts, the
# export check, the Audio Unit's Info.plist template, the LV2 bundle writer's main, the VST 3
# Info.plist template and moduleinfo.json writer's main), all side by
# side, so that each function finds them beside itself. A project outside this tree then builds
# a plug-in with find_package(loom) and loom_add_clap_plugin (tests/package/ does, in a test).
# Warning flags stay private to this build.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/loom)
set(libraries loom_core loom_blocks loom_clap loom_au loom_au_sdk loom_lv2 loom_vst3)
set(header_dirs crates/core crates/blocks crates/clap crates/au crates/lv2 crates/vst3)
if(TARGET loom_au_platform)
  # Elsewhere than macOS: the platform stand-in and its declarations of the Apple names.
  list(APPEND libraries loom_au_platform)
  list(APPEND header_dirs crates/au/platform)
endif()

install(TARGETS ${libraries} EXPORT loomTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
foreach(dir IN LISTS header_dirs)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/${dir}/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
endforeach()
install(EXPORT loomTargets NAMESPACE loom:: DESTINATION ${package_dir})

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/loomConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/loomConfig.cmake INSTALL_DESTINATION ${package_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/loomConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/loomConfig.cmake ${PROJECT_BINARY_DIR}/loomConfigVersion.cmake
              ${PROJECT_SOURCE_DIR}/cmake/loom_module.cmake
              ${PROJECT_SOURCE_DIR}/cmake/check_exports.cmake
              ${PROJECT_SOURCE_DIR}/cmake/check_exports_pe.cmake
              ${PROJECT_SOURCE_DIR}/cmake/check_imports_pe.cmake
              ${PROJECT_SOURCE_DIR}/crates/clap/cmake/loom_add_clap_plugin.cmake
              ${PROJECT_SOURCE_DIR}/crates/clap/cmake/clap_entry.version
              ${PROJECT_SOURCE_DIR}/crates/au/cmake/loom_add_au_plugin.cmake
              ${PROJECT_SOURCE_DIR}/crates/au/cmake/Info.plist.in
              ${PROJECT_SOURCE_DIR}/crates/lv2/cmake/loom_add_lv2_plugin.cmake
              ${PROJECT_SOURCE_DIR}/crates/lv2/cmake/lv2_descriptor.version
              ${PROJECT_SOURCE_DIR}/crates/lv2/generator/bundle_main.cpp
              ${PROJECT_SOURCE_DIR}/crates/vst3/cmake/loom_add_vst3_plugin.cmake
              ${PROJECT_SOURCE_DIR}/crates/vst3/cmake/vst3_module.version
              ${PROJECT_SOURCE_DIR}/crates/vst3/cmake/Vst3Info.plist.in
              ${PROJECT_SOURCE_DIR}/crates/vst3/generator/module_info_main.cpp
        DESTINATION ${package_dir})

# The package from outside the tree: tests/package/package_test.sh installs this build into a
# temporary prefix, builds a plug-in there with the same CMake and compiler, and loads it with
# the loom tool. Not in the sanitizer builds: their libraries need the sanitizer flags, which a
# project built on the package does not take.
if(LOOM_TESTS AND NOT LOOM_SANITIZE AND TARGET loom)
  add_test(NAME package.OutOfTreePlugin
           COMMAND bash ${PROJECT_SOURCE_DIR}/tests/package/package_test.sh ${CMAKE_COMMAND} ${CMAKE_CTEST_COMMAND}
                   ${CMAKE_CXX_COMPILER} ${CMAKE_GENERATOR} ${PROJECT_BINARY_DIR} $<TARGET_FILE:loom>)
  set_tests_properties(package.OutOfTreePlugin PROPERTIES LABELS package PROCESSORS 2)
endif()

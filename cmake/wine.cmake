# The Windows tests under Wine: every test runs with the build's own prefix, and the fixture
# `wine` creates that prefix if needed and keeps one wineserver up for the whole ctest run.
set(LOOM_WINEPREFIX ${CMAKE_BINARY_DIR}/wine CACHE PATH "The Wine prefix the Windows tests run in")
set(LOOM_WINE_ENVIRONMENT WINEPREFIX=${LOOM_WINEPREFIX} WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree,mshtml=")
add_test(NAME wine.start COMMAND ${PROJECT_SOURCE_DIR}/scripts/wine start ${LOOM_WINEPREFIX})
add_test(NAME wine.stop COMMAND ${PROJECT_SOURCE_DIR}/scripts/wine stop ${LOOM_WINEPREFIX})
set_tests_properties(wine.start PROPERTIES FIXTURES_SETUP wine)
set_tests_properties(wine.stop PROPERTIES FIXTURES_CLEANUP wine)

# The support console's tests (included by tests/CMakeLists.txt): its pieces
# and the program over plain HTTP (test_console, one CTest test per case),
# and its page in a real browser (console.browser: Debian's chromium driven
# by a small DevTools client in Node.js, tests/console/browser/), against
# the camera simulator program. Screenshots of the page are kept in
# console-screenshots/ of the build folder.
target_link_libraries(test_console PRIVATE neworistra_console_kit)
target_compile_definitions(test_console PRIVATE
  NEWORISTRA_CONSOLE="$<TARGET_FILE:neworistra-console>"
  NEWORISTRA_LIBRARY="$<TARGET_FILE:neworistra>")
add_dependencies(test_console neworistra-console neworistra)

find_program(NEWORISTRA_NODE NAMES node nodejs)
if(NEWORISTRA_NODE)
  add_test(NAME console.browser
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/run-isolated.sh ${NEWORISTRA_NODE}
      ${CMAKE_CURRENT_SOURCE_DIR}/console/browser/console.browser.test.mjs)
  set_tests_properties(console.browser PROPERTIES TIMEOUT 300 LABELS console
    ENVIRONMENT "NEWORISTRA_CONSOLE=$<TARGET_FILE:neworistra-console>;NEWORISTRA_CAMERA_SIM=$<TARGET_FILE:neworistra-camera-sim>;NEWORISTRA_LIBRARY=$<TARGET_FILE:neworistra>;NEWORISTRA_SCREENSHOTS=${CMAKE_BINARY_DIR}/console-screenshots")
else()
  # Without Node.js the browser tests cannot run: a test says so, and fails
  # where the peers are required (CI).
  add_test(NAME console.browser COMMAND sh -c
    "if [ \"$REQUIRE_PEERS\" = 1 ]; then echo 'node is required: apt-get install nodejs'; exit 1; fi; echo 'no node program: apt-get install nodejs'")
  set_tests_properties(console.browser PROPERTIES LABELS console
    SKIP_REGULAR_EXPRESSION "no node program")
endif()

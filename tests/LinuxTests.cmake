# How the Linux build runs its test programs (included by tests/CMakeLists.txt,
# which builds them): each test case as a CTest test of its own, so that
# cases run in parallel, each in a network namespace of its own; and the
# tests only Linux has.
include(GoogleTest)

# Paths the programs are given are the build machine's own.
set(NEWORISTRA_TEST_TREE_PREFIX "")

# GoogleTest's and the standard library's common headers, compiled once: the
# first test program carries the precompiled header, the others reuse it.
set(test_pch_owner "")

function(neworistra_register_tests target folder)
  if(test_pch_owner STREQUAL "")
    set(test_pch_owner ${target} PARENT_SCOPE)
    target_precompile_headers(${target} PRIVATE
      <gmock/gmock.h> <gtest/gtest.h> <chrono> <cstdint> <functional> <map> <memory> <mutex>
      <string> <thread> <vector>)
  else()
    target_precompile_headers(${target} REUSE_FROM ${test_pch_owner})
  endif()
  # Every test case runs in a network namespace of its own.
  set_target_properties(${target} PROPERTIES
    CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_SOURCE_DIR}/run-isolated.sh)
  gtest_discover_tests(${target}
    DISCOVERY_TIMEOUT 120 NO_PRETTY_VALUES
    PROPERTIES TIMEOUT 300 LABELS ${folder})
endfunction()

# What the test programs need beyond their sources, and the tests of Linux
# alone.
macro(neworistra_linux_tests)
  if(TARGET test_tools)
    if(NEWORISTRA_SANITIZE STREQUAL "")
      set(plain_build 1)
    else()
      set(plain_build 0)
    endif()
    target_compile_definitions(test_tools PRIVATE
      NEWORISTRA_CAMERA_SIM="$<TARGET_FILE:neworistra-camera-sim>"
      NEWORISTRA_HOST="$<TARGET_FILE:neworistra-host>"
      NEWORISTRA_LIBRARY="$<TARGET_FILE:neworistra>"
      NEWORISTRA_MINIMAL_HOST="$<TARGET_FILE:minimal-host>"
      NEWORISTRA_BUILD_FOLDER="${CMAKE_BINARY_DIR}"
      NEWORISTRA_SOURCE_FOLDER="${CMAKE_SOURCE_DIR}"
      NEWORISTRA_DEMO_SCRIPT="${CMAKE_SOURCE_DIR}/scripts/demo.sh"
      NEWORISTRA_PLAIN_BUILD=${plain_build}
      NEWORISTRA_VERSION="${PROJECT_VERSION}")
    # The reference host's own pieces that its tests check without the
    # program: the reading of the driver's trace, the JSON writer, the
    # reading of a camera's current stream settings and the diagnosis.
    foreach(piece DebugLog JsonWriter CameraProbe CurrentStreamSettings ContactSheet)
      target_sources(test_tools PRIVATE ${CMAKE_SOURCE_DIR}/tools/reference-host/${piece}.cpp)
    endforeach()
    target_include_directories(test_tools PRIVATE ${CMAKE_SOURCE_DIR}/host)
    add_dependencies(test_tools neworistra-camera-sim neworistra-host neworistra minimal-host)
  endif()

  if(TARGET test_console)
    include(${CMAKE_CURRENT_SOURCE_DIR}/console/Console.cmake)
  endif()

  # A host in a process of its own, for the preset tests that need a second
  # process sharing a camera's preset file, or one to kill in a save.
  add_executable(test_preset_writer ${CMAKE_CURRENT_SOURCE_DIR}/ptz/writer/PresetWriter.cpp)
  target_link_libraries(test_preset_writer PRIVATE neworistra_test_support neworistra_warnings
    neworistra_support_flags)
  target_compile_definitions(test_ptz PRIVATE
    NEWORISTRA_PRESET_WRITER="$<TARGET_FILE:test_preset_writer>"
    NEWORISTRA_LIBRARY="$<TARGET_FILE:neworistra>")
  add_dependencies(test_ptz test_preset_writer neworistra)
  target_link_libraries(test_ptz PRIVATE ${CMAKE_DL_LIBS})

  # GStreamer's RTSP server, a peer of the video tests.
  target_compile_definitions(test_video PRIVATE
    NEWORISTRA_GST_RTSP_SERVER="${CMAKE_CURRENT_SOURCE_DIR}/video/gst-rtsp-server.py")

  # The capability query is also driven through the shared library, loaded and
  # unloaded as a host does it.
  target_compile_definitions(test_driver PRIVATE NEWORISTRA_LIBRARY="$<TARGET_FILE:neworistra>")
  add_dependencies(test_driver neworistra)
  target_link_libraries(test_driver PRIVATE ${CMAKE_DL_LIBS})

  # The end-to-end program against the simulator program, both in a private
  # network namespace, as the Windows build runs it under wine.
  if(TARGET test_e2e)
    add_dependencies(test_e2e neworistra-camera-sim)
    foreach(run IN LISTS NEWORISTRA_E2E_RUNS)
      add_test(NAME e2e.${run}
        COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/run-with-simulator.sh
          $<TARGET_FILE:neworistra-camera-sim> "${NEWORISTRA_E2E_OPTIONS_${run}}"
          $<TARGET_FILE:test_e2e> --gtest_filter=${NEWORISTRA_E2E_FILTER_${run}})
      # A failed test prints what the library said, its trace included.
      set_tests_properties(e2e.${run} PROPERTIES TIMEOUT 300 LABELS e2e
        ENVIRONMENT NEWORISTRA_TRACE=1)
    endforeach()
  endif()

  # The tree stays formatted by its .clang-format.
  add_test(NAME layout.formatted COMMAND ${CMAKE_SOURCE_DIR}/scripts/format.sh --check)
  set_tests_properties(layout.formatted PROPERTIES TIMEOUT 300 LABELS layout)

  add_subdirectory(abi)
  add_subdirectory(install)
  if(NEWORISTRA_HAVE_GSTREAMER)
    add_subdirectory(gst)  # the GStreamer element and the RTSP gateway
  endif()
endmacro()

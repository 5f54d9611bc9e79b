# The Windows test programs (included by tests/CMakeLists.txt in the Windows
# build): one per folder of what the Windows build has so far, from
# tests/<folder>/*.cpp with the cases that only Windows has in
# tests/<folder>/windows/ (and without those in tests/<folder>/linux/). Each
# program runs as one CTest test under wine: wine takes a while to start, so
# not once per case.
set(NEWORISTRA_WINDOWS_TEST_FOLDERS host platform common threading presets)
# Tests of platform parts whose Windows backend is still to come.
set(NEWORISTRA_WINDOWS_PENDING_TESTS)

# The fake objects and helpers of tests/support that these tests need.
add_library(neworistra_test_support STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/support/PresetFile.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/ScratchFolder.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/windows/LoopbackListener.cpp)
target_link_libraries(neworistra_test_support
  PUBLIC neworistra_core
  PRIVATE neworistra_warnings neworistra_support_flags)

# The wine prefix of this build folder, made once before the first program.
set(wine_runner ${CMAKE_CURRENT_SOURCE_DIR}/run-wine.sh)
set(wine_prefix ${CMAKE_BINARY_DIR}/wine-prefix)
add_test(NAME windows.wine_prefix COMMAND ${wine_runner} --prefix ${wine_prefix} --init)
set_tests_properties(windows.wine_prefix PROPERTIES FIXTURES_SETUP wine_prefix TIMEOUT 300)

enable_language(RC)

# Stand-ins for the host's core library: Quenda.dll with product version
# 5.11.0.0 and one without a version resource, each in a folder of its own.
foreach(kind IN ITEMS 5_11 unversioned)
  set(sources platform/windows/quenda_stub.c)
  if(kind STREQUAL "5_11")
    list(APPEND sources platform/windows/quenda_5_11.rc)
  endif()
  add_library(quenda_${kind} SHARED ${sources})
  set_target_properties(quenda_${kind} PROPERTIES OUTPUT_NAME Quenda PREFIX ""
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/quenda-${kind}
    ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/quenda-${kind})
endforeach()

foreach(folder IN LISTS NEWORISTRA_WINDOWS_TEST_FOLDERS)
  file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/windows/*.cpp)
  foreach(pending IN LISTS NEWORISTRA_WINDOWS_PENDING_TESTS)
    list(REMOVE_ITEM test_sources ${CMAKE_CURRENT_SOURCE_DIR}/${pending})
  endforeach()
  add_executable(test_${folder} ${test_sources})
  target_link_libraries(test_${folder} PRIVATE neworistra_test_support GTest::gmock_main
    neworistra_warnings neworistra_support_flags)
  add_test(NAME windows.${folder}
    COMMAND ${wine_runner} --prefix ${wine_prefix} $<TARGET_FILE:test_${folder}>)
  set_tests_properties(windows.${folder} PROPERTIES
    FIXTURES_REQUIRED wine_prefix TIMEOUT 600 LABELS windows)
endforeach()

# The tests that need a camera: the camera simulator is the native Linux
# program (the Windows build cannot make it), run beside the test program by
# run-wine.sh in a private network. scripts/build.sh windows builds it and
# sets this; without it the test fails and says so.
set(NEWORISTRA_NATIVE_SIMULATOR "" CACHE FILEPATH
  "The camera simulator program of a Linux build, for the Windows tests that need a camera")
file(GLOB camera_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/windows/camera/*.cpp)
add_executable(test_windows_camera ${camera_test_sources})
target_link_libraries(test_windows_camera PRIVATE neworistra_test_support GTest::gmock_main
  ws2_32 neworistra_warnings neworistra_support_flags)
add_test(NAME windows.camera
  COMMAND ${wine_runner} --prefix ${wine_prefix} --simulator "${NEWORISTRA_NATIVE_SIMULATOR}"
    --camera "--verbose" $<TARGET_FILE:test_windows_camera>)
set_tests_properties(windows.camera PROPERTIES
  FIXTURES_REQUIRED wine_prefix TIMEOUT 600 LABELS windows)

# The host headers, read by the slot check; wine sees the tree on drive Z:.
target_compile_definitions(test_host PRIVATE NEWORISTRA_HOST_DIR="Z:${CMAKE_SOURCE_DIR}/host")

# neworistra.dll: exactly the twelve exports, and system DLLs only.
if(TARGET neworistra)
  add_test(NAME windows.dll_exports_and_imports COMMAND ${CMAKE_COMMAND}
    -DOBJDUMP=${CMAKE_OBJDUMP} -DLIBRARY=$<TARGET_FILE:neworistra>
    -DEXPECTED=${CMAKE_SOURCE_DIR}/cmake/neworistra.def
    -P ${CMAKE_CURRENT_SOURCE_DIR}/abi/CheckWindowsDll.cmake)
  include(${CMAKE_CURRENT_SOURCE_DIR}/abi/msvc-host/MsvcHost.cmake)
endif()

# The second process of the named lock's test, beside the test program.
add_executable(optex_child threading/windows/optex-child/OptexChild.cpp)
target_link_libraries(optex_child PRIVATE neworistra_core neworistra_warnings)
add_dependencies(test_threading optex_child)
add_dependencies(test_platform quenda_5_11 quenda_unversioned)

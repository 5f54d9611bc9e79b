# The Windows test programs (included by tests/CMakeLists.txt in the Windows
# build): one per folder, from
# tests/<folder>/*.cpp with the cases that only Windows has in
# tests/<folder>/windows/ (and without those in tests/<folder>/linux/). Each
# program runs as one CTest test under wine: wine takes a while to start, so
# not once per case.
set(NEWORISTRA_WINDOWS_TEST_FOLDERS
  host platform common threading presets http properties video ptz driver)
# Tests that run the camera simulator in-process or the Linux programs
# themselves: the Windows test programs do not link the simulator. The
# camera-facing behaviour is checked on Windows by the end-to-end program
# (tests/e2e) against the native simulator program, and the simulator's
# Windows form as a program (windows.camera_simulator).
set(NEWORISTRA_WINDOWS_SIMULATOR_TESTS
  http/HttpRequestTest.cpp http/HttpTimeoutsTest.cpp http/UtilsTest.cpp
  properties/CameraGroupProbeTest.cpp properties/DescribeParametersTest.cpp
  properties/Group1CameraPropertiesTest.cpp properties/Group2CameraPropertiesTest.cpp
  video/CameraFaultsTest.cpp video/DatagramReplayTest.cpp video/FfmpegEndToEndTest.cpp
  video/FfmpegInteropTest.cpp video/JpegHeaderLayoutTest.cpp video/JpegRebuildDecodeTest.cpp
  video/RTCPResponderTest.cpp video/RTPPortPairTest.cpp video/RTPReceiverTest.cpp
  video/RTSPClientTest.cpp video/ReceiveServiceTest.cpp video/SimulatedPicturesTest.cpp
  video/StopTest.cpp video/StreamingBehaviourTest.cpp video/StreamingEndToEndTest.cpp
  video/UDPPortTest.cpp
  ptz/CommandThreadTest.cpp ptz/PresetsTest.cpp ptz/ProtocolFramesTest.cpp ptz/PtzCamera.cpp
  ptz/PtzDriverTest.cpp ptz/SimulatedSerialPortTest.cpp
  driver/CapabilityQueryTest.cpp driver/HostSlotTablesTest.cpp driver/TraceTest.cpp)

# The fake objects and helpers of tests/support that these tests need.
add_library(neworistra_test_support STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/support/PresetFile.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/ScratchFolder.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/windows/LoopbackListener.cpp)
target_link_libraries(neworistra_test_support
  PUBLIC neworistra_core
  PRIVATE neworistra_warnings neworistra_support_flags)

# The simulator's pieces that only build bytes (RTP datagrams, JPEG and MPEG-4
# packets, MPEG-4 headers, the test pattern), and the fake host objects of
# the layers above the platform that the unit tests feed them to.
set(simulator_dir ${CMAKE_SOURCE_DIR}/simulator)
add_library(neworistra_test_layers STATIC
  ${simulator_dir}/RtpDatagrams.cpp ${simulator_dir}/RtpDatagramList.cpp
  ${simulator_dir}/JpegRtpPacketizer.cpp ${simulator_dir}/JpegFaults.cpp
  ${simulator_dir}/Mpeg4RtpPacketizer.cpp ${simulator_dir}/Mpeg4StreamBuilder.cpp
  ${simulator_dir}/TestPattern.cpp ${simulator_dir}/Mpeg4PatternEncoder.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/CallLog.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/ChannelPacketFeeder.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/ExpectedDescription.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/FakeCaptureSettings.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/RecordingDebugMessage.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/RecordingDebugReceiver.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/RecordingCapabilityHost.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/RecordingFrameSink.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/RecordingIOCallback.cpp)
target_include_directories(neworistra_test_layers PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(neworistra_test_layers
  PUBLIC neworistra_objects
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

# The test sources of `folder`.
function(neworistra_windows_test_sources out folder)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/windows/*.cpp)
  foreach(left_out IN LISTS NEWORISTRA_WINDOWS_SIMULATOR_TESTS)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${left_out})
  endforeach()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

foreach(folder IN LISTS NEWORISTRA_WINDOWS_TEST_FOLDERS)
  neworistra_windows_test_sources(test_sources ${folder})
  add_executable(test_${folder} ${test_sources})
  target_link_libraries(test_${folder} PRIVATE neworistra_test_support neworistra_test_layers
    GTest::gmock_main neworistra_warnings neworistra_support_flags)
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

# The end-to-end program, run under wine against the simulator program
# running natively beside it, once per run of tests/e2e/EndToEnd.cmake.
include(${CMAKE_CURRENT_SOURCE_DIR}/e2e/EndToEnd.cmake)
file(GLOB e2e_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/e2e/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/e2e/windows/*.cpp)
add_executable(test_e2e ${e2e_sources})
target_link_libraries(test_e2e PRIVATE neworistra_test_support neworistra_test_layers
  GTest::gtest_main windowscodecs neworistra_warnings neworistra_support_flags)
foreach(run IN LISTS NEWORISTRA_E2E_RUNS)
  add_test(NAME windows.e2e.${run}
    COMMAND ${wine_runner} --prefix ${wine_prefix} --simulator "${NEWORISTRA_NATIVE_SIMULATOR}"
      --camera "${NEWORISTRA_E2E_OPTIONS_${run}}" $<TARGET_FILE:test_e2e>
      --gtest_filter=${NEWORISTRA_E2E_FILTER_${run}})
  # A failed test prints what the library said, its trace included.
  set_tests_properties(windows.e2e.${run} PROPERTIES
    FIXTURES_REQUIRED wine_prefix TIMEOUT 600 LABELS windows ENVIRONMENT NEWORISTRA_TRACE=1)
endforeach()

# The Windows camera simulator program under wine, answering the Linux
# reference host beside it (its capability query read against the Linux
# simulator's, and Motion JPEG and MPEG-4 pictures delivered).
if(NEWORISTRA_TOOLS AND NEWORISTRA_NATIVE_TOOLS)
  add_test(NAME windows.camera_simulator
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tools/windows/camera-simulator-under-wine.sh
      ${wine_prefix} $<TARGET_FILE:neworistra-camera-sim>
      ${NEWORISTRA_NATIVE_TOOLS}/camera-simulator/neworistra-camera-sim
      ${NEWORISTRA_NATIVE_TOOLS}/reference-host/neworistra-host)
  set_tests_properties(windows.camera_simulator PROPERTIES
    FIXTURES_REQUIRED wine_prefix TIMEOUT 300 LABELS windows)
endif()

# The console as neworistra-console.exe under wine, against the native
# simulator program.
if(NEWORISTRA_TOOLS AND NEWORISTRA_NATIVE_TOOLS)
  add_test(NAME windows.console
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/console/windows/console-under-wine.sh
      ${wine_prefix} $<TARGET_FILE:neworistra-console>
      ${NEWORISTRA_NATIVE_TOOLS}/camera-simulator/neworistra-camera-sim)
  set_tests_properties(windows.console PROPERTIES
    FIXTURES_REQUIRED wine_prefix TIMEOUT 300 LABELS windows)
endif()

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

# The reference host as neworistra-host.exe under wine, beside the Linux
# reference host, against the native simulator program.
if(NEWORISTRA_TOOLS AND NEWORISTRA_NATIVE_TOOLS)
  add_test(NAME windows.reference_host COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tools/windows/run-host.sh
    --host-folder $<TARGET_FILE_DIR:neworistra-host>
    --simulator ${NEWORISTRA_NATIVE_TOOLS}/camera-simulator/neworistra-camera-sim
    --reference-host ${NEWORISTRA_NATIVE_TOOLS}/reference-host/neworistra-host
    --work ${CMAKE_CURRENT_BINARY_DIR}/reference-host-run)
  set_tests_properties(windows.reference_host PROPERTIES TIMEOUT 300 LABELS windows)
endif()

# How the Windows build runs its test programs (included by
# tests/CMakeLists.txt, which builds them), the sources it leaves out, and
# the tests only Windows has. Each program runs as one CTest test under wine
# (wine takes a while to start, so not once per case), in a network of its
# own (run-wine.sh --isolated), where the simulated cameras the tests make
# in the program serve at 127.0.0.1 and the ports next to it: wine binds a
# UDP socket asked for any other loopback address to all addresses, so its
# datagrams would leave from 127.0.0.1 and fail the library's check of the
# camera's address.

# Paths the programs are given are seen by wine on its drive Z:.
set(NEWORISTRA_TEST_TREE_PREFIX "Z:")

# The test programs of tools/ run the Linux programs and the demo script and
# are not built here; the Windows programs have tests of their own below.
# Of the other folders, these sources stay out, each for the reason given:
set(NEWORISTRA_TESTS_LEFT_OUT
  # The FFmpeg peers run the ffmpeg program as a Linux child process, which
  # the Windows simulator does not; the pictures are checked against FFmpeg
  # on Linux.
  video/FfmpegEndToEndTest.cpp video/FfmpegInteropTest.cpp video/DatagramReplayTest.cpp
  # Their streams are recorded at test time by GStreamer, FFmpeg and cjpeg,
  # and GStreamer's RTSP server runs as a Python program: Linux child
  # processes all.
  video/StandardSendersTest.cpp video/GstreamerRtspServerTest.cpp
  # Its MPEG-4 pictures, and the decoding of what the library delivered,
  # are the ffmpeg program's (a Linux child process), as with its helper.
  video/NetworkFaultsTest.cpp support/Mpeg4Decoding.cpp
  # Its server that stalls each step is written on BSD sockets; the Windows
  # backend's time-outs and abort are checked against the native simulator
  # by platform/windows/camera/HttpTransferWindowsTest.cpp.
  http/HttpTimeoutsTest.cpp
  # They record the host's calls by slot number in the Linux layout of
  # host/, and a host built against host/ may not delete a PTZ control
  # through its interface in the Windows layout (slot 0 is MSVC's deleting
  # destructor); the MSVC-ABI host checks every slot it calls on Windows,
  # and deletes its objects through slot 0.
  driver/HostSlotTablesTest.cpp ptz/PtzDriverTest.cpp
)

# Cases of the programs above that stay out under wine, for the reasons
# given. Each case needs its cameras at loopback addresses of their own, and
# under wine a UDP socket bound to any loopback address but 127.0.0.1 sends
# from 127.0.0.1: the library drops such datagrams as not the camera's.
set(NEWORISTRA_WINDOWS_CASES_LEFT_OUT_video
  StreamingBehaviour.FourDriversWithTwoStreamsEachAllDeliver
  ReceiveServicePorts.FewThreadsServeManyPortsAndNoneIsLeft
  ReceiveServiceStreams.OthersGoOnWhileOneStopsAndStartsAgain
  RTPReceiverTest.DropsPacketsFromAnyOtherAddress
  RTCPResponderTest.NeverAnswersAnotherAddress
  # wine binds a UDP socket asked for an address the machine does not have
  # to all addresses, where Windows refuses (WSAEADDRNOTAVAIL).
  Cases/UDPPortLocalAddress.OpensOnlyOnAUsableAddress/7_192_0_2_1
  # Not explained yet: under wine no whole picture arrives after the
  # simulator's pictures that lack a fragment (Linux delivers them).
  CameraFaults.PicturesThatCannotBeWholeAreNotDeliveredAndTheGoodOnesAre)
set(NEWORISTRA_WINDOWS_CASES_LEFT_OUT_http
  # They count the connections the in-process simulator (cpp-httplib over
  # Winsock, under wine) was asked for, which keeps connections otherwise
  # than on Linux; the Windows backend's use of kept connections is checked
  # against the native simulator by HttpTransferWindowsTest.
  HttpRequestTest.StatusCodesArriveAsSent
  HttpRequestTest.RequestDroppedOnAKeptConnectionIsSentOnceMoreOnAFreshOne
  # wine's WinHTTP takes a response head of any length, where Windows stops
  # at 64 KB (WINHTTP_OPTION_MAX_RESPONSE_HEADER_SIZE).
  HttpRequestTest.EndlessResponseHeadIsRefused)

# Programs whose cases wait long on the camera's time-outs run in this many
# parts side by side (GoogleTest's sharding), each in a network of its own.
set(NEWORISTRA_WINDOWS_SHARDS_video 6)
set(NEWORISTRA_WINDOWS_SHARDS_io 6)

# The wine prefix of this build folder, made once before the first program.
set(wine_runner ${CMAKE_CURRENT_SOURCE_DIR}/run-wine.sh)
set(wine_prefix ${CMAKE_BINARY_DIR}/wine-prefix)

function(neworistra_register_tests target folder)
  set(filter "")
  if(NEWORISTRA_WINDOWS_CASES_LEFT_OUT_${folder})
    list(JOIN NEWORISTRA_WINDOWS_CASES_LEFT_OUT_${folder} ":" cases)
    set(filter "--gtest_filter=-${cases}")
  endif()
  set(shards 1)
  if(NEWORISTRA_WINDOWS_SHARDS_${folder})
    set(shards ${NEWORISTRA_WINDOWS_SHARDS_${folder}})
  endif()
  math(EXPR last "${shards} - 1")
  foreach(shard RANGE ${last})
    set(name windows.${folder})
    if(shards GREATER 1)
      math(EXPR number "${shard} + 1")
      set(name windows.${folder}.${number}of${shards})
    endif()
    add_test(NAME ${name}
      COMMAND ${wine_runner} --prefix ${wine_prefix} --isolated $<TARGET_FILE:${target}> ${filter})
    set_tests_properties(${name} PROPERTIES
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${shard}"
      FIXTURES_REQUIRED wine_prefix TIMEOUT 600 LABELS windows)
  endforeach()
endfunction()

# What the test programs need beyond their sources, and the tests of Windows
# alone.
macro(neworistra_windows_tests)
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
  add_dependencies(test_platform quenda_5_11 quenda_unversioned)

  # The second process of the named lock's test, beside the test program.
  add_executable(optex_child threading/windows/optex-child/OptexChild.cpp)
  target_link_libraries(optex_child PRIVATE neworistra_core neworistra_warnings)
  add_dependencies(test_threading optex_child)

  # The tests that need a camera program: the camera simulator is the native
  # Linux program, run beside the test program by run-wine.sh in a private
  # network. scripts/build.sh windows builds it and sets this; without it the
  # test fails and says so.
  set(NEWORISTRA_NATIVE_SIMULATOR "" CACHE FILEPATH
    "The camera simulator program of a Linux build, for the Windows tests that need a camera")
  file(GLOB camera_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/windows/camera/*.cpp)
  neworistra_test_program(test_windows_camera ${camera_test_sources})
  target_link_libraries(test_windows_camera PRIVATE ws2_32)
  add_test(NAME windows.camera
    COMMAND ${wine_runner} --prefix ${wine_prefix} --simulator "${NEWORISTRA_NATIVE_SIMULATOR}"
      --camera "--verbose" $<TARGET_FILE:test_windows_camera>)
  set_tests_properties(windows.camera PROPERTIES
    FIXTURES_REQUIRED wine_prefix TIMEOUT 600 LABELS windows)

  # The end-to-end program, run under wine against the simulator program
  # running natively beside it, once per run of tests/e2e/EndToEnd.cmake.
  target_link_libraries(test_e2e PRIVATE windowscodecs)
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

  # neworistra.dll: exactly the twelve exports, and system DLLs only.
  if(TARGET neworistra)
    add_test(NAME windows.dll_exports_and_imports COMMAND ${CMAKE_COMMAND}
      -DOBJDUMP=${CMAKE_OBJDUMP} -DLIBRARY=$<TARGET_FILE:neworistra>
      -DEXPECTED=${CMAKE_SOURCE_DIR}/cmake/neworistra.def
      -P ${CMAKE_CURRENT_SOURCE_DIR}/abi/CheckWindowsDll.cmake)
    include(${CMAKE_CURRENT_SOURCE_DIR}/abi/msvc-host/MsvcHost.cmake)
  endif()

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
endmacro()

# The library: its three targets, on Linux and on Windows alike.
#   neworistra_objects  every source compiled once
#   neworistra_core     a static library of them (tests, tools, benchmarks)
#   neworistra          the shared library hosts load (libneworistra.so,
#                       neworistra.dll): the twelve entry points and nothing else

# The subsystems' sources: every .cpp of their folders, on every platform.
set(NEWORISTRA_SUBSYSTEM_DIRS common threading http properties video io presets ptz driver)

# The platform layer, file by file. A platform piece X is the portable header
# platform/X.h with what both systems share in platform/X.cpp (where they
# share code), and one source per system: platform/posix/X.cpp and
# platform/windows/X.cpp. Helpers only one system needs stay in its folder
# and are private to platform/.
set(NEWORISTRA_PLATFORM_PORTABLE_SOURCES
  platform/DatagramPoller.cpp
  platform/HttpText.cpp
  platform/HttpTransfer.cpp
  platform/Ipv4Endpoint.cpp
  platform/SocketCalls.cpp
  platform/TcpConnection.cpp
  platform/UdpSocket.cpp
  platform/XmlDocument.cpp)
set(NEWORISTRA_PLATFORM_POSIX_SOURCES
  platform/posix/Clock.cpp
  platform/posix/Console.cpp
  platform/posix/DatagramPoller.cpp
  platform/posix/Event.cpp
  platform/posix/File.cpp
  platform/posix/FileReplacement.cpp
  platform/posix/HostName.cpp
  platform/posix/HttpTransfer.cpp
  platform/posix/Mutex.cpp
  platform/posix/Semaphore.cpp
  platform/posix/SharedMemory.cpp
  platform/posix/SystemInfo.cpp
  platform/posix/TcpConnection.cpp
  platform/posix/Thread.cpp
  platform/posix/ThreadLiveness.cpp
  platform/posix/UdpSocket.cpp
  platform/posix/XmlDocument.cpp)
set(NEWORISTRA_PLATFORM_WINDOWS_SOURCES
  platform/windows/Clock.cpp
  platform/windows/Console.cpp
  platform/windows/DatagramPoller.cpp
  platform/windows/Event.cpp
  platform/windows/File.cpp
  platform/windows/FileReplacement.cpp
  platform/windows/HostName.cpp
  platform/windows/HttpTransfer.cpp
  platform/windows/Mutex.cpp
  platform/windows/Semaphore.cpp
  platform/windows/SharedMemory.cpp
  platform/windows/SystemInfo.cpp
  platform/windows/TcpConnection.cpp
  platform/windows/Thread.cpp
  platform/windows/ThreadLiveness.cpp
  platform/windows/UdpSocket.cpp
  platform/windows/XmlDocument.cpp
  # Helpers of the Windows backend alone.
  platform/windows/DomNodes.cpp
  platform/windows/SystemError.cpp
  platform/windows/WideText.cpp
  platform/windows/WinsockSession.cpp
  platform/windows/XmlWriter.cpp)

# What each system differs in: the backend, the system's libraries, and how
# the shared library keeps everything but the entry points to itself.
if(WIN32)
  set(NEWORISTRA_PLATFORM_BACKEND_SOURCES ${NEWORISTRA_PLATFORM_WINDOWS_SOURCES})
  # Windows 8 and later; the system's headers without their rarely used parts
  # and without the min and max macros.
  set(NEWORISTRA_WINDOWS_DEFINITIONS _WIN32_WINNT=0x0602 WINVER=0x0602 WIN32_LEAN_AND_MEAN NOMINMAX)
  set(NEWORISTRA_SYSTEM_LIBRARIES Threads::Threads ole32 oleaut32 uuid version ws2_32 winhttp)
else()
  set(NEWORISTRA_PLATFORM_BACKEND_SOURCES ${NEWORISTRA_PLATFORM_POSIX_SOURCES})
  set(NEWORISTRA_WINDOWS_DEFINITIONS "")
  set(NEWORISTRA_SYSTEM_LIBRARIES Threads::Threads CURL::libcurl PkgConfig::PUGIXML
    ${CMAKE_DL_LIBS} rt)
endif()

# The sources of the named platform pieces alone, for a program that uses a
# few of them without the library (the reference host): each piece's portable
# source and this system's one, where they exist, and those of the pieces it
# needs. A piece that only the other system has (a Windows helper) gives
# nothing here.
# The pieces each piece's sources call, which come along with it.
set(NEWORISTRA_PLATFORM_NEEDS_TcpConnection Ipv4Endpoint SocketCalls WinsockSession SystemError)
set(NEWORISTRA_PLATFORM_NEEDS_UdpSocket Ipv4Endpoint SocketCalls WinsockSession)
function(neworistra_platform_part_sources out)
  set(parts "")
  foreach(part IN LISTS ARGN)
    list(APPEND parts ${part} ${NEWORISTRA_PLATFORM_NEEDS_${part}})
  endforeach()
  list(REMOVE_DUPLICATES parts)
  set(sources "")
  foreach(part IN LISTS parts)
    set(found FALSE)
    foreach(source IN LISTS NEWORISTRA_PLATFORM_PORTABLE_SOURCES NEWORISTRA_PLATFORM_POSIX_SOURCES
                            NEWORISTRA_PLATFORM_WINDOWS_SOURCES)
      get_filename_component(name ${source} NAME_WE)
      if(name STREQUAL part)
        set(found TRUE)
        if(source IN_LIST NEWORISTRA_PLATFORM_PORTABLE_SOURCES
           OR source IN_LIST NEWORISTRA_PLATFORM_BACKEND_SOURCES)
          list(APPEND sources ${CMAKE_SOURCE_DIR}/${source})
        endif()
      endif()
    endforeach()
    if(NOT found AND NOT EXISTS ${CMAKE_SOURCE_DIR}/platform/${part}.h)
      message(FATAL_ERROR "no platform part ${part}")
    endif()
  endforeach()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

set(NEWORISTRA_SOURCES "")
foreach(source IN LISTS NEWORISTRA_PLATFORM_PORTABLE_SOURCES NEWORISTRA_PLATFORM_BACKEND_SOURCES)
  list(APPEND NEWORISTRA_SOURCES ${CMAKE_SOURCE_DIR}/${source})
endforeach()
foreach(dir IN LISTS NEWORISTRA_SUBSYSTEM_DIRS)
  file(GLOB dir_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  list(APPEND NEWORISTRA_SOURCES ${dir_sources})
endforeach()

# Compiled once, linked both into the static core and into the shared
# library. Only the extern "C" entry points leave the shared library: on
# Linux every other symbol is hidden, on Windows only what the module
# definition file names is exported.
add_library(neworistra_objects OBJECT ${NEWORISTRA_SOURCES})
target_include_directories(neworistra_objects PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_definitions(neworistra_objects PUBLIC ${NEWORISTRA_WINDOWS_DEFINITIONS})
if(NOT WIN32)
  target_compile_options(neworistra_objects PRIVATE -fvisibility=hidden -fvisibility-inlines-hidden)
endif()
target_link_libraries(neworistra_objects PUBLIC ${NEWORISTRA_SYSTEM_LIBRARIES}
  PRIVATE neworistra_warnings)

add_library(neworistra_core STATIC $<TARGET_OBJECTS:neworistra_objects>)
target_link_libraries(neworistra_core PUBLIC neworistra_objects)

add_library(neworistra SHARED $<TARGET_OBJECTS:neworistra_objects>)
target_link_libraries(neworistra PRIVATE ${NEWORISTRA_SYSTEM_LIBRARIES})
if(WIN32)
  # neworistra.dll: the twelve entry points of the module definition file
  # (no symbol is exported automatically once a .def file is given), the
  # compiler's run-time linked in (the toolchain's -static), so that it needs
  # only the system's DLLs. Hosts load it with LoadLibrary and GetProcAddress.
  target_sources(neworistra PRIVATE ${CMAKE_SOURCE_DIR}/cmake/neworistra.def)
  target_link_options(neworistra PRIVATE -static -static-libgcc -static-libstdc++
    -Wl,--no-undefined)
  set_target_properties(neworistra PROPERTIES PREFIX "" OUTPUT_NAME neworistra
    LINK_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/neworistra.def)
  return()
endif()

set_target_properties(neworistra PROPERTIES
  VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR}
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON
  LINK_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/exports.map)
# Every C++ symbol (our own and the standard library's template instances)
# stays local.
target_link_options(neworistra PRIVATE
  -Wl,--version-script=${CMAKE_SOURCE_DIR}/cmake/exports.map
  -Wl,--exclude-libs,ALL)
if(NEWORISTRA_SANITIZE STREQUAL "" AND NOT NEWORISTRA_FUZZ)
  # Sanitizer runtimes are supplied by the executable, so only plain builds can
  # insist that the library resolves every symbol itself (the fuzz build is
  # instrumented too).
  target_link_options(neworistra PRIVATE -Wl,--no-undefined)
endif()

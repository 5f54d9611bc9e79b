# The Windows build of the library (included by Library.cmake).
#
# The platform layer's HTTP client and sockets have no Windows backend yet:
# until they have, the folders that need them at link time are compiled only
# (neworistra_compile_check), and no neworistra.dll is linked.
set(NEWORISTRA_WINDOWS_PENDING HttpTransfer DatagramPoller TcpConnection UdpSocket)
set(NEWORISTRA_WINDOWS_LINKED_DIRS common threading presets)
set(NEWORISTRA_WINDOWS_COMPILED_DIRS http properties video io ptz driver)

# Windows 8 and later; the system's headers without their rarely used parts
# and without the min and max macros.
set(NEWORISTRA_WINDOWS_DEFINITIONS _WIN32_WINNT=0x0602 WINVER=0x0602 WIN32_LEAN_AND_MEAN NOMINMAX)
# The system libraries the platform layer calls.
set(NEWORISTRA_WINDOWS_LIBRARIES ole32 oleaut32 uuid version ws2_32)

# The sources of the folders `dirs`.
function(neworistra_folder_sources out dirs)
  set(sources "")
  foreach(dir IN LISTS dirs)
    file(GLOB dir_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND sources ${dir_sources})
  endforeach()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

neworistra_platform_sources(platform_sources "${NEWORISTRA_WINDOWS_PENDING}")
neworistra_folder_sources(linked_sources "${NEWORISTRA_WINDOWS_LINKED_DIRS}")
set(NEWORISTRA_SOURCES ${platform_sources} ${linked_sources})

add_library(neworistra_objects OBJECT ${NEWORISTRA_SOURCES})
target_include_directories(neworistra_objects PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_definitions(neworistra_objects PUBLIC ${NEWORISTRA_WINDOWS_DEFINITIONS})
target_link_libraries(neworistra_objects
  PUBLIC Threads::Threads ${NEWORISTRA_WINDOWS_LIBRARIES}
  PRIVATE neworistra_warnings)

add_library(neworistra_core STATIC $<TARGET_OBJECTS:neworistra_objects>)
target_link_libraries(neworistra_core PUBLIC neworistra_objects)

neworistra_folder_sources(compiled_sources "${NEWORISTRA_WINDOWS_COMPILED_DIRS}")
if(compiled_sources)
  add_library(neworistra_compile_check OBJECT ${compiled_sources})
  target_link_libraries(neworistra_compile_check PRIVATE neworistra_objects neworistra_warnings)
endif()

# The MSVC-ABI test host (included by tests/WindowsTests.cmake once
# neworistra.dll is linked): built with clang's x86_64-pc-windows-msvc target
# and lld-link, without any run-time library, against mingw-w64's import
# libraries of the system DLLs; run under wine against the native camera
# simulator by run.sh, which also runs the Linux reference host for the
# pictures to compare. Both native programs come from the Linux build in
# NEWORISTRA_NATIVE_TOOLS (scripts/build.sh windows builds them first).
set(NEWORISTRA_NATIVE_TOOLS "" CACHE PATH
  "The tools folder of a Linux build (camera simulator, reference host) for the Windows host test")
find_program(NEWORISTRA_MSVC_CLANG NAMES clang++-14 clang++)
find_program(NEWORISTRA_LLD_LINK NAMES lld-link-14 lld-link)
if(NOT NEWORISTRA_MSVC_CLANG OR NOT NEWORISTRA_LLD_LINK)
  message(FATAL_ERROR "the MSVC-ABI test host needs clang++ and lld-link (Debian: clang-14 lld-14)")
endif()

set(msvc_host_dir ${CMAKE_CURRENT_SOURCE_DIR}/abi/msvc-host)
set(msvc_host_out ${CMAKE_CURRENT_BINARY_DIR}/msvc-host)
set(msvc_host_flags -target x86_64-pc-windows-msvc -std=c++17 -O2 -Wall -Wextra -Werror
  -fno-exceptions -fno-rtti -fno-threadsafe-statics -nostdlib -ffreestanding
  -mno-stack-arg-probe -Wframe-larger-than=4000)
set(msvc_host_objects "")
file(GLOB msvc_host_sources CONFIGURE_DEPENDS ${msvc_host_dir}/*.cpp)
file(GLOB msvc_host_headers CONFIGURE_DEPENDS ${msvc_host_dir}/*.h)
foreach(source IN LISTS msvc_host_sources)
  get_filename_component(name ${source} NAME_WE)
  set(object ${msvc_host_out}/${name}.obj)
  add_custom_command(OUTPUT ${object}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${msvc_host_out}
    COMMAND ${NEWORISTRA_MSVC_CLANG} ${msvc_host_flags} -c ${source} -o ${object}
    DEPENDS ${source} ${msvc_host_headers}
    COMMENT "Compiling ${name}.cpp for the MSVC ABI" VERBATIM)
  list(APPEND msvc_host_objects ${object})
endforeach()
set(msvc_host_exe ${msvc_host_out}/msvc-host.exe)
set(mingw_lib /usr/${NEWORISTRA_MINGW_PREFIX}/lib)
add_custom_command(OUTPUT ${msvc_host_exe}
  COMMAND ${NEWORISTRA_LLD_LINK} /nologo /nodefaultlib /entry:HostMain /subsystem:console
    /out:${msvc_host_exe} ${msvc_host_objects} /libpath:${mingw_lib}
    libkernel32.a libshell32.a
  DEPENDS ${msvc_host_objects}
  COMMENT "Linking msvc-host.exe with lld-link" VERBATIM)
add_custom_target(msvc_host ALL DEPENDS ${msvc_host_exe})

if(NEWORISTRA_NATIVE_TOOLS)
  add_test(NAME windows.msvc_host COMMAND ${msvc_host_dir}/run.sh
    --host ${msvc_host_exe} --library $<TARGET_FILE:neworistra>
    --simulator ${NEWORISTRA_NATIVE_TOOLS}/camera-simulator/neworistra-camera-sim
    --reference-host ${NEWORISTRA_NATIVE_TOOLS}/reference-host/neworistra-host
    --work ${msvc_host_out}/run)
  set_tests_properties(windows.msvc_host PROPERTIES TIMEOUT 300 LABELS windows)
else()
  message(WARNING "NEWORISTRA_NATIVE_TOOLS is not set: no windows.msvc_host test "
    "(scripts/build.sh windows sets it)")
endif()

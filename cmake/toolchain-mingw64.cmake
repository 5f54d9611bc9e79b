# Cross build for 64-bit Windows with mingw-w64's compilers of the POSIX
# thread model (std::thread and friends), from Debian's
# g++-mingw-w64-x86-64-posix:
#   cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(NEWORISTRA_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${NEWORISTRA_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${NEWORISTRA_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${NEWORISTRA_MINGW_PREFIX}-windres)
set(CMAKE_OBJDUMP ${NEWORISTRA_MINGW_PREFIX}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${NEWORISTRA_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The compiler's run-time (libgcc, libstdc++, winpthreads) goes into every
# program and library, so that they need nothing but the system's DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# The test programs run under wine (see tests/windows).
find_program(NEWORISTRA_WINE wine)

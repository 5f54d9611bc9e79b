# Sanitizer builds apply to every target so that the tests, the tools and the
# library are instrumented alike.
if(NEWORISTRA_SANITIZE STREQUAL "address")
  # The vptr check is left out: hosts built elsewhere are called through
  # their own vtables, which the check cannot know.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize=vptr
                      -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  # With the sanitizer, GCC's maybe-uninitialized analysis reports the
  # standard library's own <regex> code (a false report, as an error).
  add_compile_options($<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>)
elseif(NEWORISTRA_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT NEWORISTRA_SANITIZE STREQUAL "")
  message(FATAL_ERROR "NEWORISTRA_SANITIZE must be '', 'address' or 'thread'")
endif()

if(NEWORISTRA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "NEWORISTRA_FUZZ needs clang (libFuzzer)")
  endif()
  # Coverage for libFuzzer plus ASan/UBSan on everything the targets run.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=vptr
                      -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

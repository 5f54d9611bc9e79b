# Compares the dynamic symbols a library defines with the global names of its
# version script: exactly those, and no C++ symbol.
execute_process(COMMAND nm -D --defined-only ${LIBRARY}
  OUTPUT_VARIABLE nm_output RESULT_VARIABLE nm_result)
if(NOT nm_result EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${nm_output}")
set(defined "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] +" "" name "${line}")
  string(REGEX REPLACE "@.*$" "" name "${name}")
  # The linker's own version node for the script is not a symbol of ours.
  if(NOT name MATCHES "^(_init|_fini|VERS_[0-9.]+)?$")
    list(APPEND defined ${name})
  endif()
endforeach()
list(SORT defined)

file(READ ${EXPECTED} script)
string(REGEX MATCH "global:([^}]*)local:" global_part "${script}")
string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*" expected "${CMAKE_MATCH_1}")
list(SORT expected)

if(NOT defined STREQUAL expected)
  message(FATAL_ERROR "exported symbols differ\n  expected: ${expected}\n  defined:  ${defined}")
endif()
foreach(name IN LISTS defined)
  if(name MATCHES "^_Z")
    message(FATAL_ERROR "C++ symbol exported: ${name}")
  endif()
endforeach()
message(STATUS "exports: ${defined}")

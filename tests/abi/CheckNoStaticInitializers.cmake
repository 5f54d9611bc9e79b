# Loading the library must run no code of its own: no object file of it may
# carry a static initializer (the compiler names them _GLOBAL__sub_I_...).
execute_process(COMMAND nm ${LIBRARY} OUTPUT_VARIABLE nm_output RESULT_VARIABLE nm_result)
if(NOT nm_result EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "_GLOBAL__sub_I_[A-Za-z0-9_.]*" initializers "${nm_output}")
if(initializers)
  message(FATAL_ERROR "static initializers in the library: ${initializers}")
endif()

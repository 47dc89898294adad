# Compiles TORV_SOURCE with TORV_CXX and TORV_FLAGS ("|" between the flags) and
# passes only when the compiler stops because TORV_HEADER is not found: that
# must be its first error, so a source that fails for any other reason does not
# pass, and neither does one that builds.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" flags "${TORV_FLAGS}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C ${TORV_CXX} ${flags} -fsyntax-only ${TORV_SOURCE}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(rc EQUAL 0)
  message(FATAL_ERROR "${TORV_SOURCE} builds: ${TORV_HEADER} is on its include path")
endif()
string(REGEX MATCH "[^\n]*error:[^\n]*" first "${out}")
string(REPLACE "." "\\." header "${TORV_HEADER}")
if(NOT first MATCHES "${header}'?:? (No such file or directory|file not found)")
  message(FATAL_ERROR "${TORV_SOURCE} does not build, but not because ${TORV_HEADER} is not found:\n${out}")
endif()
message(STATUS "${first}")

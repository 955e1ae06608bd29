# Runs the table generator and compares its output with the committed file.
execute_process(COMMAND ${GENERATOR} OUTPUT_VARIABLE generated RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the generator failed: ${status}")
endif()
file(READ ${TABLES} committed)
if(NOT generated STREQUAL committed)
  message(FATAL_ERROR "${TABLES} differs from what its generator makes")
endif()

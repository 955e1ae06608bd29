# Runs the Sollya proofs in math/proofs on the coefficients the code
# evaluates, as GENERATOR prints them: fails on any bound not proved, and
# on any error of the tool.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${GENERATOR} OUTPUT_FILE ${WORK}/coefficients.sollya
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${GENERATOR} failed")
endif()
file(GLOB scripts ${PROOFS}/*.sollya)
foreach(script IN LISTS scripts)
  execute_process(COMMAND ${SOLLYA} --warnonstderr ${script}
                  WORKING_DIRECTORY ${WORK} INPUT_FILE /dev/null
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  message(STATUS "${out}")
  if(NOT status EQUAL 0 OR err MATCHES "[Ee]rror" OR out MATCHES "not proved"
     OR NOT out MATCHES "proved")
    message(FATAL_ERROR "${script}: ${err}")
  endif()
endforeach()

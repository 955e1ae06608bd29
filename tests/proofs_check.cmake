# Runs the proofs in math/proofs on the coefficients and bounds the code
# uses, as GENERATOR prints them: the Sollya scripts read
# coefficients.sollya, each Gappa script gets the Gappa definitions before
# its own text.  Fails on any bound not proved and on any error of the
# tools.  With ONLY set, runs the scripts whose names start with it; with
# HALVE set, halves that bound first (a test that must then fail).
cmake_minimum_required(VERSION 3.25)

function(generate format file)
  execute_process(COMMAND ${GENERATOR} ${format} OUTPUT_FILE ${file} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${GENERATOR} ${format} failed")
  endif()
  if(HALVE)
    file(READ ${file} text)
    string(REGEX REPLACE "${HALVE} = ([^;]*);" "${HALVE} = \\1 / 2;" text "${text}")
    file(WRITE ${file} "${text}")
  endif()
endfunction()

generate(sollya ${WORK}/coefficients.sollya)
file(GLOB scripts ${PROOFS}/${ONLY}*.sollya)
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

generate(gappa ${WORK}/coefficients.gappa)
file(READ ${WORK}/coefficients.gappa definitions)
file(GLOB scripts ${PROOFS}/${ONLY}*.gappa)
foreach(script IN LISTS scripts)
  get_filename_component(name ${script} NAME)
  file(READ ${script} text)
  file(WRITE ${WORK}/${name} "${definitions}${text}")
  execute_process(COMMAND ${GAPPA} ${WORK}/${name}
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  string(REGEX REPLACE "Warning: renaming identifier[^\n]*\n" "" err "${err}")
  message(STATUS "${name}: ${err}${out}")
  # A rewriting Gappa cannot check is an assumption, not a proof.
  if(NOT status EQUAL 0 OR err MATCHES "not trivially equal")
    message(FATAL_ERROR "${script}: not proved")
  endif()
endforeach()

# Runs one proof of math/proofs, SCRIPT, on the coefficients and bounds the
# code uses, as GENERATOR prints them: a Sollya script reads
# coefficients.sollya, a Gappa script gets the Gappa definitions before its
# own text.
#
# Each run ends in one verdict, printed on a line of its own as
# "proof <script>: <verdict>", where the verdict is one of
#   proved      the tool ran and proved every bound;
#   not-proved  the tool ran and reported a bound it could not prove (or a
#               rewriting it could not check, which is an assumption);
#   error       anything else: the tool failed to run, a syntax error, a
#               missing file, no verdict at all.
# The exit status says whether the verdict is the one wanted: proved, or,
# with HALVE set (the bound of that name is halved first), not-proved.  A
# halved bound that the generator does not print is an error too, so that
# such a test cannot pass by halving nothing.  Nothing is judged from the
# way text is laid out.
cmake_minimum_required(VERSION 3.25)

get_filename_component(name "${SCRIPT}" NAME)
get_filename_component(kind "${SCRIPT}" LAST_EXT)

# Sets verdict and detail in the caller, unless an earlier step did.
macro(decide v d)
  if(NOT verdict)
    set(verdict ${v})
    set(detail "${d}")
  endif()
endmacro()

function(generate format file)
  execute_process(COMMAND "${GENERATOR}" ${format} OUTPUT_FILE "${file}"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    set(failed "${GENERATOR} ${format} failed: ${status}" PARENT_SCOPE)
  elseif(HALVE)
    file(READ "${file}" text)
    string(REGEX REPLACE "${HALVE} = ([^;]*);" "${HALVE} = \\1 / 2;" halved "${text}")
    if(halved STREQUAL text)
      set(failed "${HALVE} is not among the ${format} definitions" PARENT_SCOPE)
    endif()
    file(WRITE "${file}" "${halved}")
  endif()
endfunction()

set(verdict)
set(failed)
# A fresh folder: whatever an earlier run or an earlier commit's build left
# there (a file of this name, an old script) plays no part.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
if(kind STREQUAL ".sollya")
  generate(sollya "${WORK}/coefficients.sollya")
  if(failed)
    decide(error "${failed}")
  endif()
  execute_process(COMMAND "${SOLLYA}" --warnonstderr "${SCRIPT}"
                  WORKING_DIRECTORY "${WORK}" INPUT_FILE /dev/null
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  # Each check prints "<what>: proved, ..." or "<what>: not proved, ...".
  if(NOT status EQUAL 0 OR err MATCHES "[Ee]rror")
    decide(error "${err}${out}")
  elseif(out MATCHES ": not proved,")
    decide(not-proved "${err}${out}")
  elseif(out MATCHES ": proved,")
    decide(proved "${err}${out}")
  else()
    decide(error "no verdict: ${err}${out}")
  endif()
elseif(kind STREQUAL ".gappa")
  generate(gappa "${WORK}/coefficients.gappa")
  if(failed)
    decide(error "${failed}")
  endif()
  file(READ "${WORK}/coefficients.gappa" definitions)
  file(READ "${SCRIPT}" text)
  # Where Gappa wants a literal (an interval's end, a format's precision)
  # a script writes %name% for the generator's value of that name.
  string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]* = [^;\n]*" pairs "${definitions}")
  foreach(pair IN LISTS pairs)
    if(pair MATCHES "^([A-Za-z_0-9]+) = (.*)$")
      string(REPLACE "%${CMAKE_MATCH_1}%" "${CMAKE_MATCH_2}" text "${text}")
    endif()
  endforeach()
  if(text MATCHES "%([A-Za-z_0-9]+)%")
    decide(error "%${CMAKE_MATCH_1}% is not among the gappa definitions")
  endif()
  file(WRITE "${WORK}/${name}" "${definitions}${text}")
  execute_process(COMMAND "${GAPPA}" "${WORK}/${name}"
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  string(REGEX REPLACE "Warning: renaming identifier[^\n]*\n" "" err "${err}")
  # Gappa's errors that are verdicts rather than failures to run: a
  # property it could not prove, and a goal on constants alone that is
  # false.
  string(REPLACE "Error: some properties were not satisfied" "" other "${err}")
  string(REPLACE "Error: no contradiction was found." "" other "${other}")
  if(other MATCHES "Error" OR (NOT status EQUAL 0 AND other STREQUAL err))
    decide(error "${err}${out}")
  elseif(NOT status EQUAL 0 OR err MATCHES "not trivially equal")
    # A rewriting Gappa cannot check is an assumption, not a proof.
    decide(not-proved "${err}${out}")
  else()
    decide(proved "${err}${out}")
  endif()
else()
  decide(error "not a proof script")
endif()

if(HALVE)
  set(wanted not-proved)
else()
  set(wanted proved)
endif()
message(STATUS "${detail}")
# The verdict on a line of its own, whatever the detail holds.
execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "proof ${name}: ${verdict}")
if(NOT verdict STREQUAL wanted)
  message(FATAL_ERROR "proof ${name}: ${verdict}, wanted ${wanted}")
endif()

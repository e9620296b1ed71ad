# Runs make_string_table on a faulty table and passes only when it fails
# with the message named on the table's first line ("# expect: ...") and
# leaves no output file behind (a stale one from an earlier run included).
file(STRINGS ${TABLE} first_line LIMIT_COUNT 1)
string(REGEX REPLACE "^# expect: " "" expected "${first_line}")
if(expected STREQUAL first_line OR expected STREQUAL "")
  message(FATAL_ERROR "${TABLE} does not start with '# expect: <message>'")
endif()

get_filename_component(output_dir ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${output_dir})
file(WRITE ${OUTPUT} "// stale output\n")

execute_process(COMMAND ${GENERATOR} ${TABLE} ${OUTPUT}
  RESULT_VARIABLE result ERROR_VARIABLE errors OUTPUT_VARIABLE out)
if(NOT result EQUAL 1)
  message(FATAL_ERROR "expected exit code 1, got '${result}'; stderr: ${errors}")
endif()
string(FIND "${errors}" "${expected}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "expected '${expected}' in: ${errors}")
endif()
if(EXISTS ${OUTPUT})
  message(FATAL_ERROR "the generator left ${OUTPUT} behind")
endif()
message(STATUS "rejected as expected: ${errors}")

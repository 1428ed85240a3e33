# Regenerates the URL fixture into OUTPUT and compares it with FIXTURE.
file(REMOVE ${OUTPUT})
execute_process(COMMAND ${NODE} ${GENERATOR} ${CORPUS} ${OUTPUT}
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the generator failed (${result}):\n${out}${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${FIXTURE} ${OUTPUT} RESULT_VARIABLE differs)
if(differs)
  message(FATAL_ERROR "${FIXTURE} is not what ${NODE} makes of ${CORPUS} (see ${OUTPUT}). "
                      "Regenerate it with: node tools/url-corpus/generate.mjs")
endif()
message(STATUS "fixture is current")

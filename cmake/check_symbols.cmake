# cmake -DNM=<nm> -DFILE=<MEX file> -DOWN=<a symbol it must hold> -P check_symbols.cmake
#
# Fails when the MEX file holds a symbol of the reference library that only
# tests and benchmarks link: any of its namespaces (<subsystem>::reference) or
# the plain evaluation's and regeneration's operations by name. The file must
# hold OWN, so that a file without a symbol table does not pass unseen.
execute_process(COMMAND ${NM} -C ${FILE} OUTPUT_VARIABLE symbols ERROR_VARIABLE error RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} ${FILE} failed: ${error}")
endif()
string(FIND "${symbols}" "${OWN}" own_at)
if(own_at EQUAL -1)
  message(FATAL_ERROR "${FILE} has no symbol ${OWN}: is it stripped?")
endif()
string(REGEX MATCHALL "[^\n]*(::reference::|evaluate_mask|fill_behavior_matrix|measure_quality|level_storage|regenerate_one)[^\n]*"
       found "${symbols}")
if(found)
  list(JOIN found "\n" lines)
  message(FATAL_ERROR "${FILE} holds symbols of the reference library:\n${lines}")
endif()

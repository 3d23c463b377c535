# Checks the host calls of the MEX files against the list below, each a
# function of MATLAB's published C Matrix API (mx...) or MEX API (mex...),
# so that a new call is noticed and looked up there before it is added:
#   - the stand-in host's mex.h declares exactly the listed functions but
#     those of the interleaved complex API alone;
#   - the sources of the MEX files (every folder but the stand-in host,
#     tests, benchmarks and fuzz targets) call none but the listed functions.
#   cmake -DROOT=<source dir> -P check_mex_api.cmake
set(published
    mexErrMsgIdAndTxt
    mexErrMsgTxt
    mexFunction
    mexFunctionName
    mexGetVariable
    mexPrintf
    mexWarnMsgIdAndTxt
    mexWarnMsgTxt
    mxCalloc
    mxCreateDoubleMatrix
    mxCreateUninitNumericMatrix
    mxDestroyArray
    mxFree
    mxGetDoubles
    mxGetM
    mxGetN
    mxGetNumberOfElements
    mxGetPr
    mxIsComplex
    mxIsDouble
    mxIsSparse
    mxMalloc)
# Called only in a build for the interleaved complex API (-R2018a), which the
# stand-in host does not offer.
set(interleaved_only mxGetDoubles)

# The names of the functions that `text` calls or declares: mx or mex, a
# capital letter, and an opening parenthesis right after the name.
function(host_calls text result)
  string(REGEX MATCHALL "(^|[^A-Za-z0-9_])(mx|mex)[A-Z][A-Za-z0-9_]*\\(" found "${text}")
  set(names "")
  foreach(name IN LISTS found)
    string(REGEX REPLACE "^[^A-Za-z0-9_]?((mx|mex)[A-Z][A-Za-z0-9_]*)\\($" "\\1" name "${name}")
    list(APPEND names ${name})
  endforeach()
  list(REMOVE_DUPLICATES names)
  list(SORT names)
  set(${result} "${names}" PARENT_SCOPE)
endfunction()

# What `observed` lacks of `expected` and has beyond it, as text.
function(differences what expected observed result)
  set(missing ${expected})
  set(extra ${observed})
  if(observed)
    list(REMOVE_ITEM missing ${observed})
  endif()
  if(expected)
    list(REMOVE_ITEM extra ${expected})
  endif()
  set(text "")
  if(missing)
    string(APPEND text "\n  ${what} lacks: ${missing}")
  endif()
  if(extra)
    string(APPEND text "\n  ${what} has, beyond the list: ${extra}")
  endif()
  set(${result} "${text}" PARENT_SCOPE)
endfunction()

list(SORT published)
set(declared_expected ${published})
list(REMOVE_ITEM declared_expected ${interleaved_only})

file(READ ${ROOT}/host/standin/mex.h standin)
host_calls("${standin}" declared)
differences("the stand-in host's mex.h" "${declared_expected}" "${declared}" faults)

# Every folder that a MEX file's source list names, with host/ and common/.
set(folders host common)
file(GLOB lists ${ROOT}/*/*_sources.txt)
foreach(list IN LISTS lists)
  get_filename_component(folder ${list} DIRECTORY)
  get_filename_component(folder ${folder} NAME)
  list(APPEND folders ${folder})
endforeach()
list(REMOVE_DUPLICATES folders)
set(sources "")
foreach(folder IN LISTS folders)
  file(GLOB found ${ROOT}/${folder}/*.cpp ${ROOT}/${folder}/*.h)
  list(APPEND sources ${found})
endforeach()
set(text "")
foreach(source IN LISTS sources)
  file(READ ${source} contents)
  string(APPEND text "${contents}\n")
endforeach()
host_calls("${text}" called)
set(unlisted ${called})
list(REMOVE_ITEM unlisted ${published})
if(unlisted)
  string(APPEND faults "\n  the sources of the MEX files call, beyond the list: ${unlisted}")
endif()

if(faults)
  message(FATAL_ERROR "Host calls differ from the list of cmake/check_mex_api.cmake, whose functions are all in "
                      "MATLAB's published C Matrix API and MEX API:${faults}")
endif()
list(LENGTH called count)
message(STATUS "The MEX files call ${count} functions of the published API: ${called}")

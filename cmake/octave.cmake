# The Octave host: its mex.h, found through mkoctfile.
#
# An Octave MEX file is a loadable module named <name>.mex, compiled against
# Octave's own headers and linked with no Octave library: the host resolves
# the mx* and mex* calls when it loads the file.
find_program(MKOCTFILE mkoctfile)
if(MKOCTFILE)
  execute_process(COMMAND ${MKOCTFILE} -p OCTINCLUDEDIR
                  OUTPUT_VARIABLE OCTAVE_INCLUDE_DIR OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
if(MKOCTFILE)
  set(octave_found ON)
else()
  set(octave_found OFF)
endif()
option(TOOLBOX_OCTAVE_MEX "Build the MEX files for Octave" ${octave_found})
if(TOOLBOX_OCTAVE_MEX AND NOT EXISTS "${OCTAVE_INCLUDE_DIR}/mex.h")
  message(FATAL_ERROR "Octave's mex.h was not found; install octave-dev or set -DTOOLBOX_OCTAVE_MEX=OFF")
endif()

set(TOOLBOX_MEX_DIR ${PROJECT_BINARY_DIR}/mex)

function(toolbox_octave_mex name)
  add_library(${name} MODULE ${ARGN})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".mex"
                        LIBRARY_OUTPUT_DIRECTORY ${TOOLBOX_MEX_DIR})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${OCTAVE_INCLUDE_DIR})
  target_link_libraries(${name} PRIVATE toolbox_warnings)
endfunction()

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
set(TOOLBOX_HELP_DIR ${PROJECT_SOURCE_DIR}/toolbox)

# Only the host's entry is exported (on Linux, through a version script), as
# MATLAB's mex does: the three MEX files share helper code, and with every
# symbol visible a host that loads them into one symbol space could bind one
# file's calls to another file's copy.
set(TOOLBOX_MEX_EXPORTS ${PROJECT_BINARY_DIR}/mex_exports.map)
file(WRITE ${TOOLBOX_MEX_EXPORTS} "{ global: mexFunction; local: *; };\n")

# toolbox_octave_mex(<name> <sources>...): <name>.mex in ${TOOLBOX_MEX_DIR},
# with its help file toolbox/<name>.m beside it, so that `help <name>` finds it;
# installed into ${TOOLBOX_INSTALL_DIR}, beside the same help file.
function(toolbox_octave_mex name)
  add_library(${name} MODULE ${ARGN})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".mex"
                        LIBRARY_OUTPUT_DIRECTORY ${TOOLBOX_MEX_DIR}
                        LINK_DEPENDS ${TOOLBOX_MEX_EXPORTS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_include_directories(${name} SYSTEM PRIVATE ${OCTAVE_INCLUDE_DIR})
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    target_link_options(${name} PRIVATE "LINKER:--version-script=${TOOLBOX_MEX_EXPORTS}" "LINKER:--no-undefined-version")
  endif()
  target_link_libraries(${name} PRIVATE toolbox_warnings)
  install(TARGETS ${name} LIBRARY DESTINATION ${TOOLBOX_INSTALL_DIR})
  if(EXISTS ${TOOLBOX_HELP_DIR}/${name}.m)
    configure_file(${TOOLBOX_HELP_DIR}/${name}.m ${TOOLBOX_MEX_DIR}/${name}.m COPYONLY)
  endif()
endfunction()

# The public m-functions of toolbox/ (all but the build script, which builds
# from the source tree) and their private/ helpers go beside the MEX files as
# well, so that adding
# ${TOOLBOX_MEX_DIR} to the path gives the whole toolbox.
if(TOOLBOX_OCTAVE_MEX)
  file(GLOB toolbox_m_files CONFIGURE_DEPENDS ${TOOLBOX_HELP_DIR}/*.m)
  list(FILTER toolbox_m_files EXCLUDE REGEX "/build_mex\\.m$")
  file(GLOB toolbox_private_files CONFIGURE_DEPENDS ${TOOLBOX_HELP_DIR}/private/*.m)
  foreach(file IN LISTS toolbox_m_files toolbox_private_files)
    file(RELATIVE_PATH file_name ${TOOLBOX_HELP_DIR} ${file})
    configure_file(${file} ${TOOLBOX_MEX_DIR}/${file_name} COPYONLY)
  endforeach()
endif()

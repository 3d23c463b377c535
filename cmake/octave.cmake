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
endfunction()

# The help files of the MEX files, the public m-functions of toolbox/ (all but
# the build script, which builds from the source tree) and their private/
# folder go beside the MEX files as well, so that adding ${TOOLBOX_MEX_DIR} to
# the path gives the whole toolbox. Each is a symbolic link to its source (a
# copy only where links cannot be made): what is read there, by the Octave
# tests too, is the source as it is now, without a build after an edit. A
# file that has left toolbox/ leaves ${TOOLBOX_MEX_DIR} at the next configure.
if(TOOLBOX_OCTAVE_MEX)
  file(GLOB toolbox_m_files CONFIGURE_DEPENDS ${TOOLBOX_HELP_DIR}/*.m)
  list(FILTER toolbox_m_files EXCLUDE REGEX "/build_mex\\.m$")
  file(MAKE_DIRECTORY ${TOOLBOX_MEX_DIR})
  file(GLOB toolbox_linked_files LIST_DIRECTORIES false ${TOOLBOX_MEX_DIR}/*.m)
  foreach(file IN LISTS toolbox_linked_files)
    get_filename_component(file_name ${file} NAME)
    if(NOT EXISTS ${TOOLBOX_HELP_DIR}/${file_name} OR file_name STREQUAL "build_mex.m")
      file(REMOVE ${file})
    endif()
  endforeach()
  foreach(file IN LISTS toolbox_m_files ITEMS ${TOOLBOX_HELP_DIR}/private)
    file(RELATIVE_PATH file_name ${TOOLBOX_HELP_DIR} ${file})
    set(link ${TOOLBOX_MEX_DIR}/${file_name})
    if(IS_SYMLINK ${link})
      file(REMOVE ${link})
    elseif(IS_DIRECTORY ${link})
      # The copied private/ folder of an older build.
      file(REMOVE_RECURSE ${link})
    endif()
    file(CREATE_LINK ${file} ${link} SYMBOLIC COPY_ON_ERROR)
  endforeach()
endif()

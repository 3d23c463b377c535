# toolbox_plugin(<name> ENTRY <file> SOURCES <files>... [WITH_COMMON])
#
# Builds one plug-in from one set of sources for every host:
#   <name>_standin  static library of the gateway and its core against the
#                   stand-in host, for the tests and benchmarks;
#   <name>          the loadable MEX file for Octave, when Octave is found.
# The entry file, which exports mexFunction, goes into the MEX file only, so
# that one test binary can link every gateway. WITH_COMMON adds the argument
# and global helpers of common/. Code that every plug-in shares (the work
# memory seam, the helpers) is one library in the stand-in build and compiled
# into each MEX file.
set(TOOLBOX_HOST_SOURCES ${PROJECT_SOURCE_DIR}/host/work_memory.cpp)
set(TOOLBOX_COMMON_SOURCES ${PROJECT_SOURCE_DIR}/common/arg_helpers.cpp)

function(toolbox_plugin name)
  cmake_parse_arguments(PLUGIN "WITH_COMMON" "ENTRY" "SOURCES" ${ARGN})

  add_library(${name}_standin STATIC ${PLUGIN_SOURCES})
  target_link_libraries(${name}_standin PUBLIC standin_host toolbox_headers PRIVATE toolbox_warnings)
  set(mex_sources ${PLUGIN_ENTRY} ${PLUGIN_SOURCES} ${TOOLBOX_HOST_SOURCES})
  if(PLUGIN_WITH_COMMON)
    target_link_libraries(${name}_standin PUBLIC common_standin)
    list(APPEND mex_sources ${TOOLBOX_COMMON_SOURCES})
  endif()

  if(TOOLBOX_OCTAVE_MEX)
    toolbox_octave_mex(${name} ${mex_sources})
  endif()
endfunction()

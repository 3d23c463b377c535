# toolbox_plugin(<name> ENTRY <file> GATEWAY <files>... CORE <files>... SHARED <files>... [WITH_COMMON])
#
# Builds one plug-in from one set of sources for every host:
#   <name>_core     static library of the computations, which include no mex.h
#                   and link with no host symbol; the work memory seam
#                   (host/work_memory.h) is declared to them and defined by
#                   whoever links them;
#   <name>_standin  static library of the gateway on the core against the
#                   stand-in host, for the tests and benchmarks;
#   <name>          the loadable MEX file for Octave, when Octave is found;
#                   otherwise <name>_mex_sources compiles what only the MEX
#                   file holds (its entry, the host's interrupt).
# The entry file, which exports mexFunction, goes into the MEX file only, so
# that one test binary can link every gateway. SHARED names the code that
# every plug-in shares (the work memory seam, the helpers of common/),
# compiled into the MEX file; in the stand-in build it is a library of its
# own, and WITH_COMMON links the one of common/: its host-free half to the
# core, the argument and global readers to the gateway. The plug-in's
# CMakeLists.txt reads the lists from its <name>_sources.txt
# (cmake/plugin_sources.cmake).
set(TOOLBOX_HOST_SOURCES ${PROJECT_SOURCE_DIR}/host/work_memory.cpp)
set(TOOLBOX_COMMON_CORE_SOURCES ${PROJECT_SOURCE_DIR}/common/sample_values.cpp)
set(TOOLBOX_COMMON_SOURCES ${PROJECT_SOURCE_DIR}/common/arg_helpers.cpp)

function(toolbox_plugin name)
  cmake_parse_arguments(PLUGIN "WITH_COMMON" "ENTRY" "GATEWAY;CORE;SHARED" ${ARGN})

  add_library(${name}_core STATIC ${PLUGIN_CORE})
  target_link_libraries(${name}_core PUBLIC toolbox_headers PRIVATE toolbox_warnings)
  add_library(${name}_standin STATIC ${PLUGIN_GATEWAY})
  target_link_libraries(${name}_standin PUBLIC ${name}_core standin_host toolbox_headers PRIVATE toolbox_warnings)
  set(mex_sources ${PLUGIN_ENTRY} ${PLUGIN_GATEWAY} ${PLUGIN_CORE} ${PLUGIN_SHARED})
  if(PLUGIN_WITH_COMMON)
    target_link_libraries(${name}_core PUBLIC common_core)
    target_link_libraries(${name}_standin PUBLIC common_standin)
  endif()

  if(TOOLBOX_OCTAVE_MEX)
    toolbox_octave_mex(${name} ${mex_sources})
  else()
    # Without a host to build for (a cross build, the sanitizers' builds), the
    # sources of the MEX file alone, its entry and the host's interrupt, are
    # still compiled against the stand-in host's mex.h, so that every compiler
    # builds every source.
    set(own_sources ${PLUGIN_ENTRY} ${PLUGIN_SHARED})
    list(REMOVE_ITEM own_sources ${TOOLBOX_HOST_SOURCES} ${TOOLBOX_COMMON_CORE_SOURCES} ${TOOLBOX_COMMON_SOURCES})
    add_library(${name}_mex_sources OBJECT ${own_sources})
    target_link_libraries(${name}_mex_sources PRIVATE standin_host toolbox_headers toolbox_warnings)
  endif()
endfunction()

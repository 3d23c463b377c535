# toolbox_read_sources(<list> <prefix>)
#
# Reads the source list of one MEX file, <folder>/<name>_sources.txt. The
# same list is read by toolbox/build_mex.m and by the Octave package's
# src/Makefile, so each MEX file is built from the same files everywhere.
#
# One file a line, as a path from the project root after its role:
#   entry    exports mexFunction; compiled into the MEX file only, so that
#            one test binary can link every gateway
#   gateway  the plug-in's host side: its gateway, which includes mex.h
#   core     the plug-in's computations, which include no mex.h and link
#            with no host symbol
#   shared   code of the plug-ins in common (host/, common/): compiled into
#            the MEX file; the stand-in build has libraries of its own for it
# "#" starts a comment. Sets <prefix>_ENTRY, <prefix>_GATEWAY, <prefix>_CORE
# and <prefix>_SHARED to absolute paths.
function(toolbox_read_sources list prefix)
  get_filename_component(list ${list} ABSOLUTE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list})
  file(STRINGS ${list} lines)
  set(entry "")
  set(gateway "")
  set(core "")
  set(shared "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "#.*" "" line "${line}")
    string(STRIP "${line}" line)
    if(line STREQUAL "")
      continue()
    endif()
    if(NOT line MATCHES "^(entry|gateway|core|shared)[ \t]+([^ \t]+)$")
      message(FATAL_ERROR "${list}: not \"entry|gateway|core|shared <path>\": ${line}")
    endif()
    if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${CMAKE_MATCH_2})
      message(FATAL_ERROR "${list}: no file ${CMAKE_MATCH_2}")
    endif()
    list(APPEND ${CMAKE_MATCH_1} ${PROJECT_SOURCE_DIR}/${CMAKE_MATCH_2})
  endforeach()
  list(LENGTH entry entries)
  if(NOT entries EQUAL 1)
    message(FATAL_ERROR "${list}: needs exactly one entry, has ${entries}")
  endif()
  set(${prefix}_ENTRY ${entry} PARENT_SCOPE)
  set(${prefix}_GATEWAY ${gateway} PARENT_SCOPE)
  set(${prefix}_CORE ${core} PARENT_SCOPE)
  set(${prefix}_SHARED ${shared} PARENT_SCOPE)
endfunction()

# Checks that every file stating the toolbox's version states the one of
# project(VERSION) in CMakeLists.txt.
#   cmake -DVERSION=<version> -DROOT=<source dir> -P check_version.cmake
set(statements
    "README.md|qualitative-${VERSION}.tar.gz"
    "NEWS|qualitative ${VERSION}"
    "toolbox/Contents.m|% Version ${VERSION}")
set(faults "")
foreach(statement IN LISTS statements)
  string(REPLACE "|" ";" statement "${statement}")
  list(GET statement 0 file)
  list(GET statement 1 text)
  file(READ ${ROOT}/${file} contents)
  string(FIND "${contents}" "${text}" found)
  if(found EQUAL -1)
    string(APPEND faults "\n  ${file} does not state \"${text}\"")
  endif()
endforeach()
if(faults)
  message(FATAL_ERROR "The version is ${VERSION} (CMakeLists.txt), but:${faults}")
endif()

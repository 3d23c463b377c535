# Cross build for 64-bit Windows with Debian's MinGW-w64 (posix threads, for
# std::thread): the stand-in host's C++ tests, run under Wine.
#
#   cmake --preset mingw     (or -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake)
#
# The programs are linked statically, so that Wine needs none of MinGW's
# runtime DLLs; ctest and the discovery of the tests run them through Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triplet x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${mingw_triplet}-gcc-posix ${mingw_triplet}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${mingw_triplet}-g++-posix ${mingw_triplet}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${mingw_triplet}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

find_program(TOOLBOX_WINE NAMES wine wine64)
if(TOOLBOX_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TOOLBOX_WINE})
endif()

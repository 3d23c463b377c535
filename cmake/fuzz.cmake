# TOOLBOX_FUZZ: the libFuzzer targets of fuzz/, which need clang. The whole
# build is then instrumented for the fuzzer and compiled with the address and
# undefined-behaviour sanitizers, so that the gateways and their cores are
# covered and checked alike.
option(TOOLBOX_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
if(TOOLBOX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TOOLBOX_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  enable_testing()
endif()

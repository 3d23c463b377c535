#!/usr/bin/env bash
# Builds the C++ tests on the stand-in host with the compilers that MATLAB's
# users have, and runs them: `gcc11` (the oldest GCC the sources take),
# `libcxx` (clang with libc++, the library of Apple's clang) and `mingw`
# (a Windows build with MinGW-w64, run under Wine). With no argument, all
# three. Each is a preset of CMakePresets.json, built in build-<name>/;
# GoogleTest is built from Debian's sources (googletest) where the system's
# copy cannot be linked: for libc++ and for Windows.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
jobs="${JOBS:-$(nproc)}"
builds=("$@")
[ ${#builds[@]} -gt 0 ] || builds=(gcc11 libcxx mingw)

# googletest <build folder> <cmake arguments>...: GoogleTest and GMock from
# /usr/src/googletest, installed into <build folder>/googletest/install.
googletest() {
  local folder="$1/googletest"
  shift
  [ -f "$folder/install/lib/cmake/GTest/GTestConfig.cmake" ] && return 0
  cmake -S /usr/src/googletest -B "$folder/build" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$folder/install" "$@" >/dev/null
  cmake --build "$folder/build" -j "$jobs" >/dev/null
  cmake --install "$folder/build" >/dev/null
}

# A Wine of its own for the Windows build: a fresh prefix in the build
# folder, no display, no messages of Wine's own, no download of Wine's
# optional parts (Mono, Gecko).
wine_environment() {
  export WINEPREFIX="$root/build-mingw/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  unset DISPLAY WAYLAND_DISPLAY
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    timeout 300 wineboot -i >/dev/null 2>&1
  fi
  # The Wine server of this prefix ends with the script, also when it fails.
  trap 'wineserver -k 2>/dev/null || true' EXIT
}

for build in "${builds[@]}"; do
  case "$build" in
    gcc11) ;;
    libcxx) googletest build-libcxx -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
      -DCMAKE_CXX_FLAGS=-stdlib=libc++ -DCMAKE_EXE_LINKER_FLAGS=-stdlib=libc++ ;;
    mingw)
      googletest build-mingw -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -Dgtest_disable_pthreads=OFF
      wine_environment ;;
    *) echo "compiler_builds.sh: no build $build (gcc11, libcxx, mingw)" >&2; exit 2 ;;
  esac
  cmake --preset "$build" >/dev/null
  cmake --build --preset "$build" -j "$jobs"
  # Under Wine a test process now and then fails to start (it "fails" in no
  # time, with no output) when many start at once: a failed test of the
  # Windows build runs once more, and fails the build if it fails again.
  retry=()
  [ "$build" = mingw ] && retry=(--repeat until-pass:2)
  ctest --preset "$build" -j "$jobs" "${retry[@]}"
done

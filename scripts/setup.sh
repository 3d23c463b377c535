#!/usr/bin/env bash
# Installs the Debian packages that building, testing and the demo need, when
# any is missing. Uses sudo when not run as root. `setup.sh compilers` adds
# what scripts/compiler_builds.sh needs (as CI runs it).
set -euo pipefail

# Octave recommends, but does not require, what it prints pictures with: the
# fonts for plot text and Ghostscript for PNG files; so they are named here.
# clang with its sanitizer and fuzzer runtimes and llvm's coverage tools build
# and measure the fuzz targets; valgrind checks the MEX files in Octave.
# Octave's parallel package runs the split searches on local processes and
# on a cluster of its servers, which the cluster test starts in network
# namespaces (ip and ss from iproute2; unshare, runuser and mount from
# util-linux and mount; hostname).
packages=(cmake g++ make libgtest-dev libgmock-dev libbenchmark-dev octave-dev gnuplot-nox fonts-freefont-otf ghostscript
          clang libclang-rt-dev llvm valgrind
          octave-parallel iproute2 util-linux mount hostname)
# The builds with the compilers of MATLAB's users: GCC 11; clang's libc++,
# the library of Apple's clang; the MinGW-w64 cross compiler with posix
# threads, GoogleTest's sources to build for it and for libc++, and Wine to
# run the Windows programs.
if [ "${1:-}" = compilers ]; then
  packages+=(g++-11 libc++-14-dev libc++abi-14-dev g++-mingw-w64-x86-64-posix googletest wine wine64)
fi

installed() {
  case "$1" in
    # The demo prints through gnuplot; any of its Debian builds will do.
    gnuplot-nox) command -v gnuplot >/dev/null ;;
    *) dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed' ;;
  esac
}

missing=()
for package in "${packages[@]}"; do
  installed "$package" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"

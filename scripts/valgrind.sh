#!/usr/bin/env bash
# memcheck over every plug-in in Octave: runs tests/valgrind/memcheck_calls.m
# (each plug-in through its good paths and every fault) under valgrind, with
# tests/valgrind/octave.supp for Octave's own leaks, and fails when any error
# that memcheck reports has a frame in one of the MEX files. Needs the MEX
# files built in build/mex (or $BUILD_DIR/mex).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
xml="$work/memcheck.xml"

# --keep-debuginfo keeps the frames of MEX files that Octave unloads at exit.
(cd "$work" && valgrind --tool=memcheck --xml=yes --xml-file="$xml" --leak-check=full \
  --show-leak-kinds=definite --errors-for-leak-kinds=definite --keep-debuginfo=yes --num-callers=40 \
  --suppressions="$root/tests/valgrind/octave.supp" \
  octave-cli --no-history --norc --eval "addpath('$build/mex'); source('$root/tests/valgrind/memcheck_calls.m')")

# Every reported error whose stack holds a frame of a .mex file is ours.
awk '
  /<error>/ { block = ""; ours = 0; inside = 1 }
  inside { block = block $0 "\n" }
  inside && /<obj>.*\.mex<\/obj>/ { ours = 1 }
  /<\/error>/ { inside = 0; errors++; if (ours) { found++; printf "%s", block } }
  END {
    printf "valgrind: %d errors reported outside the suppressions, %d of them in a MEX file\n", errors, found
    exit found > 0
  }' "$xml"

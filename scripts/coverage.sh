#!/usr/bin/env bash
# Line coverage of the plug-ins' C++ sources by the C++ tests and the fuzz
# corpora. Builds with clang's source-based coverage in build-coverage (or
# $COVERAGE_BUILD_DIR), runs toolbox_tests and each fuzz target once over its
# seeds and every corpus it has (that of scripts/fuzz.sh included), merges the
# profiles, prints llvm-cov's report per file and writes an HTML report to
# <build>/coverage/index.html.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${COVERAGE_BUILD_DIR:-$root/build-coverage}"
fuzz_build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
targets=(mexquendel regenerate brastow)

cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug -DTOOLBOX_FUZZ=ON \
  -DTOOLBOX_TESTS=ON -DTOOLBOX_BENCHMARKS=OFF -DTOOLBOX_OCTAVE_MEX=OFF \
  -DCMAKE_CXX_FLAGS="-fprofile-instr-generate -fcoverage-mapping"
cmake --build "$build" -j "$(nproc)"

profiles="$build/profiles"
rm -rf "$profiles"
mkdir -p "$profiles"
export LLVM_PROFILE_FILE="$profiles/%p-%m.profraw"
"$build/tests/toolbox_tests" --gtest_brief=1
for target in "${targets[@]}"; do
  corpora=("$build/fuzz/seeds/$target")
  for corpus in "$build/fuzz/corpus/$target" "$fuzz_build/fuzz/corpus/$target"; do
    [ -d "$corpus" ] && corpora+=("$corpus")
  done
  "$build/fuzz/fuzz_$target" -runs=0 "${corpora[@]}" 2>&1 | grep -E 'INITED|DONE' || true
done

llvm-profdata merge -sparse "$profiles"/*.profraw -o "$build/coverage.profdata"
objects=("$build/tests/toolbox_tests")
for target in "${targets[@]}"; do objects+=(-object "$build/fuzz/fuzz_$target"); done
ignore='(/usr/|/tests/|/fuzz/|/bench/)'
llvm-cov report "${objects[@]}" -instr-profile="$build/coverage.profdata" -ignore-filename-regex="$ignore"
llvm-cov show "${objects[@]}" -instr-profile="$build/coverage.profdata" -ignore-filename-regex="$ignore" \
  -format=html -output-dir="$build/coverage" -show-line-counts-or-regions
echo "HTML report: $build/coverage/index.html"

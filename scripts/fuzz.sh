#!/usr/bin/env bash
# Long runs of the fuzz targets. Builds them with clang in build-fuzz (or
# $FUZZ_BUILD_DIR) and runs each for the given number of seconds, all at once,
# each from its seed corpus and its own corpus of earlier runs, which it grows.
# Inputs that crash a target go to <build>/fuzz/artifacts/.
#
#   scripts/fuzz.sh [SECONDS [TARGET...]]    default: 600 seconds, every target
#   FUZZ_JOBS=N scripts/fuzz.sh ...           N fuzzing processes per target
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${1:-600}"
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(mexquendel qualitative_significance regenerate brastow qualitative_neighbors qualitative_search_beam search_parts)
jobs="${FUZZ_JOBS:-1}"

cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOOLBOX_FUZZ=ON \
  -DTOOLBOX_TESTS=OFF -DTOOLBOX_BENCHMARKS=OFF -DTOOLBOX_OCTAVE_MEX=OFF
cmake --build "$build" -j "$(nproc)"

fuzz="$build/fuzz"
mkdir -p "$fuzz/artifacts" "$fuzz/logs"
pids=()
for target in "${targets[@]}"; do
  mkdir -p "$fuzz/corpus/$target"
  options=(-max_total_time="$seconds" -timeout=20 -max_len=2048 -print_final_stats=1
           -artifact_prefix="$fuzz/artifacts/$target-")
  [ "$jobs" -gt 1 ] && options+=(-fork="$jobs" -ignore_crashes=1)
  echo "fuzzing $target for $seconds s; log in $fuzz/logs/$target.log"
  "$fuzz/fuzz_$target" "${options[@]}" "$fuzz/corpus/$target" "$fuzz/seeds/$target" >"$fuzz/logs/$target.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  if wait "${pids[$i]}"; then
    echo "${targets[$i]}: $(grep -E '^#[0-9]+.*(DONE|cov:)' "$fuzz/logs/${targets[$i]}.log" | tail -n 1)"
  else
    echo "${targets[$i]}: FAILED, see $fuzz/logs/${targets[$i]}.log and $fuzz/artifacts/"
    failed=1
  fi
done
exit "$failed"

#!/usr/bin/env bash
# Sets up a fresh Debian machine if needed, builds the MEX files for Octave
# and runs the demo of examples/ without a display. Its picture and
# REPORT.DAT are written to build/demo/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
out="$build/demo"

"$root/scripts/setup.sh"
cmake -S "$root" -B "$build"
cmake --build "$build" -j "$(nproc)" --target mexquendel brastow regenerate qualitative_significance_search
mkdir -p "$out"
# The demo appends its search log to REPORT.DAT; start from this run's log
# rather than after the ones of earlier runs of this script.
rm -f "$out/REPORT.DAT"
cd "$out"
octave-cli --no-history --norc --eval \
  "warning('off', 'Octave:gnuplot-graphics'); addpath('$root/examples'); addpath('$build/mex'); qualitative_demo"
# The significance test of the dead zone's mask, its table and histogram.
octave-cli --no-history --norc --eval \
  "warning('off', 'Octave:gnuplot-graphics'); addpath('$root/examples'); addpath('$build/mex'); qualitative_significance_example"
echo
echo "Picture: $out/qualitative_demo.png"
echo "Significance test: $out/qualitative_significance.png"
echo "Report:  $out/REPORT.DAT"

#!/usr/bin/env bash
# Sets up a fresh Debian machine if needed, builds the plug-ins for the
# stand-in host and for Octave, and runs every test. The build is the
# developer preset's (CMakePresets.json): warnings are errors.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"

"$root/scripts/setup.sh"
cmake -S "$root" --preset developer -B "$build"
cmake --build "$build" -j "$(nproc)"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"

#!/usr/bin/env bash
# Sets up a fresh Debian machine if needed, builds the plug-ins for the
# stand-in host and for Octave, and runs every test. The build is the
# developer preset's (CMakePresets.json): warnings are errors. The tests run
# with a temporary folder of their own (scripts/in_private_tmp.sh), and fail
# when they leave anything in it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"

"$root/scripts/setup.sh"
cmake -S "$root" --preset developer -B "$build"
cmake --build "$build" -j "$(nproc)"
"$root/scripts/in_private_tmp.sh" ctest --test-dir "$build" --output-on-failure -j "$(nproc)"

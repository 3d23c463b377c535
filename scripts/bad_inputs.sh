#!/usr/bin/env bash
# The bad-input campaign (scripts/bad_inputs.m) in Octave, under a limit of
# virtual memory (BAD_INPUTS_LIMIT_KB, default 4 GB), with the MEX files of
# a build (default build/mex) and the toolbox's sources on the path.
#
#   scripts/bad_inputs.sh [BUILD_MEX_DIR [OUTCOMES_FILE]]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
mex_dir="$(cd "${1:-$root/build/mex}" && pwd)"
outcomes="${2:-}"
limit="${BAD_INPUTS_LIMIT_KB:-4000000}"
ulimit -v "$limit"
exec octave-cli --no-history --norc --eval \
  "addpath('$root/toolbox'); addpath('$mex_dir'); addpath('$root/scripts'); c = bad_inputs('$outcomes'); exit(c.internal + c.files > 0)"

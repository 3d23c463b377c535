#!/usr/bin/env bash
# Runs a command with a temporary folder of its own and fails when the command
# leaves anything in it:
#
#   in_private_tmp.sh COMMAND [ARGUMENT...]
#
# The folder is made under the caller's TMPDIR (default /tmp) and handed to
# COMMAND and everything it starts as TMPDIR, which the C++ tests
# (std::filesystem::temp_directory_path), Octave's tempdir and tempname,
# mktemp and the cluster test's servers all use. It is world-writable with
# the sticky bit, as /tmp is, so that processes run as another user (the
# cluster's servers) find it as they would find /tmp. When COMMAND ends, every
# file and folder left in it is listed by name (a folder with the number of
# entries it holds), and the folder is removed. Exit status: COMMAND's when it
# failed, else 1 when something was left, else 0.
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: in_private_tmp.sh COMMAND [ARGUMENT...]" >&2; exit 2; }

private="$(mktemp -d "${TMPDIR:-/tmp}/qualitative-tmp.XXXXXX")"
chmod 1777 "$private"
remove() { rm -rf "$private"; }
trap remove EXIT

status=0
TMPDIR="$private" "$@" || status=$?

mapfile -t left < <(cd "$private" && find . -mindepth 1 -maxdepth 1 -printf '%P\n' | sort)
if [ ${#left[@]} -gt 0 ]; then
  echo "in_private_tmp.sh: the tests left ${#left[@]} files and folders in their temporary folder $private:" >&2
  for name in "${left[@]}"; do
    if [ -d "$private/$name" ]; then
      echo "  $name/ (a folder of $(find "$private/$name" -mindepth 1 | wc -l) entries)" >&2
    else
      echo "  $name ($(stat -c %s "$private/$name") bytes)" >&2
    fi
  done
  [ $status -ne 0 ] || status=1
fi
exit $status

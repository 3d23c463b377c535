#!/usr/bin/env bash
# Builds the Octave package, installs it into a temporary prefix (the
# user's own packages are left alone), loads it, checks the help text and
# runs the help example of every function, and uninstalls it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

tarball="$(bash "$root/scripts/make_package.sh" | tail -n 1)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
octave-cli --no-history --norc --eval "
  pkg prefix '$work/packages' '$work/packages';
  pkg local_list '$work/octave_packages';
  pkg install -local '$tarball';
  pkg load qualitative;
  addpath('$root/scripts');
  check_package('qualitative');
  pkg unload qualitative;
  pkg uninstall -local qualitative;
  if (any (cellfun (@(p) strcmp (p.name, 'qualitative'), pkg ('list'))))
    error ('the package is still installed');
  endif"
echo "Package $(basename "$tarball"): installed, loaded, help examples run, uninstalled"

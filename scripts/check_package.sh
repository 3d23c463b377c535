#!/usr/bin/env bash
# Builds the Octave package, installs it into a temporary prefix (the
# user's own packages are left alone), loads it, checks the help text and
# runs the help example of every function, checks that `help qualitative`
# lists them all, runs the demo from the installed package without a
# display, and uninstalls it.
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
  listing = evalc('help qualitative');
  desc = pkg('describe', '-verbose', 'qualitative');
  functions = [desc{1}.provides{:}];
  for fn = [functions.functions]
    if (isempty (regexp (listing, ['\<' fn{1} '\>'], 'once')))
      error ('help qualitative does not list %s', fn{1});
    endif
  endfor
  warning ('off', 'Octave:gnuplot-graphics');
  evalc ('qualitative_demo (fullfile (''$work'', ''demo''))');
  if (! exist (fullfile ('$work', 'demo', 'qualitative_demo.png'), 'file'))
    error ('the demo wrote no picture');
  endif
  if (isempty (strfind (fileread (fullfile ('$work', 'demo', 'REPORT.DAT')), 'OPTIMAL MASK SELECTION:')))
    error ('the demo wrote no report');
  endif
  printf ('help qualitative lists the %d functions; the demo ran from %s\n', numel ([functions.functions]), ...
          fileparts (which ('qualitative_demo')));
  pkg unload qualitative;
  pkg uninstall -local qualitative;
  if (any (cellfun (@(p) strcmp (p.name, 'qualitative'), pkg ('list'))))
    error ('the package is still installed');
  endif"
echo "Package $(basename "$tarball"): installed, loaded, help examples and demo run, uninstalled"

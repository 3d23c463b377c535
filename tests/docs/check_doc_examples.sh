#!/usr/bin/env bash
# Runs every code block that README.md and docs/*.md mark as runnable, as a
# user would paste it, and fails naming the file and block of each that fails.
#
#   check_doc_examples.sh OCTAVE_CLI TOOLBOX_DIR MEX_DIR SOURCE_ROOT
#
# A runnable block is fenced with the info string "matlab runnable"; one
# fenced with "matlab runnable setup" also runs, and is run again before
# every later runnable block of its file (the globals and data that the
# blocks after it take). Each block runs in a fresh `octave-cli --no-history
# --norc` in a fresh temporary folder that holds a copy of examples/data/ (as
# the source tree's root has it), with TOOLBOX_DIR and then MEX_DIR added to
# the path (the MEX files first), figures invisible; the folder is removed
# afterwards. Blocks of other info strings (shell commands that build or
# install, MATLAB alone, signatures, output) are not run.
set -euo pipefail
shopt -s nullglob
[ $# -eq 4 ] || { echo "usage: $0 OCTAVE_CLI TOOLBOX_DIR MEX_DIR SOURCE_ROOT" >&2; exit 2; }
octave=$1 toolbox=$2 mex=$3 root=$4

# Everything the check writes, the folders the blocks run in too, is under
# one temporary folder, removed however the check ends.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
trap 'exit 143' TERM INT HUP

failed=0
checked=0
for file in "$root/README.md" "$root"/docs/*.md; do
  name="${file#"$root"/}"
  blocks="$work/blocks"
  rm -rf "$blocks"
  mkdir "$blocks"
  # Each runnable block to blocks/N.m, its first line number to N.line; a
  # setup block also to N.setup.
  awk -v out="$blocks" -v name="$name" '
    # A fence of N backticks ends at a line of N or more backticks alone, so
    # that a block shown inside a longer fence is not run.
    fence == 0 && match($0, /^```+/) {
      fence = RLENGTH; start = NR; runnable = 0
      if (fence == 3 && $0 ~ /^```matlab runnable( setup)?[[:space:]]*$/) {
        runnable = 1; n++; body = out "/" n ".m"; printf "" > body
        print NR > (out "/" n ".line"); close(out "/" n ".line")
        if ($0 ~ /setup/) { print "" > (out "/" n ".setup"); close(out "/" n ".setup") }
      }
      next
    }
    fence > 0 && match($0, /^```+[[:space:]]*$/) && RLENGTH >= fence {
      if (runnable) close(body)
      fence = 0; next
    }
    fence > 0 && runnable { print > body }
    END { if (fence) { printf "%s: the code block of line %d has no end\n", name, start > "/dev/stderr"; exit 1 } }
  ' "$file" || { failed=$((failed + 1)); continue; }

  n=$(find "$blocks" -name '*.m' | wc -l)
  for ((k = 1; k <= n; k++)); do
    line=$(cat "$blocks/$k.line")
    script="$work/block.m"
    : >"$script"
    for ((j = 1; j < k; j++)); do
      [ -e "$blocks/$j.setup" ] && cat "$blocks/$j.m" >>"$script"
    done
    cat "$blocks/$k.m" >>"$script"
    folder="$work/run$k"
    mkdir "$folder"
    mkdir -p "$folder/examples"
    cp -r "$root/examples/data" "$folder/examples/data"
    checked=$((checked + 1))
    if ! output=$(cd "$folder" && "$octave" --no-history --norc --eval \
      "addpath('$toolbox'); addpath('$mex'); set(0, 'defaultfigurevisible', 'off'); source('$script');" 2>&1 </dev/null); then
      echo "FAILED: $name, runnable block $k (line $line):"
      printf '    %s\n' "${output//$'\n'/$'\n    '}"
      failed=$((failed + 1))
    fi
    rm -rf "$folder"
  done
done

echo "$checked runnable blocks run, $failed failed"
[ "$failed" -eq 0 ]

#!/usr/bin/env bash
# Writes the Octave package build/package/qualitative-<version>.tar.gz, the
# version being CMakeLists.txt's project(VERSION). `pkg install` of it runs
# src/Makefile, which builds the MEX files with mkoctfile into inst/, beside
# the help files and public m-files of toolbox/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${BUILD_DIR:-$root/build}/package"
name=qualitative

version="$(sed -nE 's/^project\([^)]*VERSION[[:space:]]+([0-9]+(\.[0-9]+)*).*/\1/p' "$root/CMakeLists.txt")"
[ -n "$version" ] || { echo "make_package.sh: no project(VERSION) in CMakeLists.txt" >&2; exit 1; }
# The date of the last commit, so that the same sources give the same package.
date="$(git -C "$root" log -1 --format=%cs 2>/dev/null || date -u +%F)"

stage="$out/stage"
pkg="$stage/$name-$version"
rm -rf "$stage"
mkdir -p "$pkg/inst" "$pkg/src"

sed -e "s/@VERSION@/$version/" -e "s/@DATE@/$date/" "$root/package/DESCRIPTION.in" >"$pkg/DESCRIPTION"
cp "$root/LICENSE" "$pkg/COPYING"
cp "$root/NEWS" "$pkg/NEWS"

# The help files and public m-files; build_mex.m needs the source tree, so it
# stays out. MATLAB's argument hints, for a user who adds the folder there.
for file in "$root"/toolbox/*.m; do
  case "$(basename "$file")" in
    build_mex.m | Contents.m) ;;
    *) cp "$file" "$pkg/inst/" ;;
  esac
done
# The private helpers of the m-functions.
cp -r "$root/toolbox/private" "$pkg/inst/private"
cp "$root/toolbox/functionSignatures.json" "$pkg/inst/"

# The demo with its data, which it reads from data/ beside itself, and the
# private helpers of the examples that it calls.
cp "$root/examples/qualitative_demo.m" "$pkg/inst/"
cp "$root"/examples/private/*.m "$pkg/inst/private/"
mkdir -p "$pkg/inst/data"
cp "$root/examples/data/airquality.csv" "$root/examples/data/README.md" "$pkg/inst/data/"

# Contents.m, without the build of the source tree and with the demo, in a
# folder named after the package: `help qualitative` shows the Contents.m of
# a folder of that name on the path, which PKG_ADD adds at `pkg load`.
mkdir -p "$pkg/inst/$name"
awk '/^% Building/ { skip = 1; next }
     skip && /^%$/ { skip = 0; print "% Demonstration"; print "%   qualitative_demo       - Qualitative model of daily ozone from weather data."; print; next }
     !skip { sub("file LICENSE", "file COPYING"); print }' "$root/toolbox/Contents.m" >"$pkg/inst/$name/Contents.m"
grep -q qualitative_demo "$pkg/inst/$name/Contents.m" || {
  echo "make_package.sh: toolbox/Contents.m has no Building section before its last paragraph" >&2
  exit 1
}
cp "$root/package/PKG_ADD" "$root/package/PKG_DEL" "$pkg/inst/"

# The index: every function of the package must have its category. A listed
# function that the toolbox does not hold is left out, with a note.
functions=$(find "$pkg/inst" -maxdepth 1 -name '*.m' -printf '%f\n' | sed 's/\.m$//' | sort)
for function in $functions; do
  grep -qxF " $function" "$root/package/INDEX" || {
    echo "make_package.sh: $function is in no category of package/INDEX" >&2
    exit 1
  }
done
while IFS= read -r line; do
  if [[ "$line" == " "* ]] && ! grep -qxF "${line# }" <<<"$functions"; then
    echo "make_package.sh: note: package/INDEX lists${line}, which toolbox/ does not hold; left out" >&2
  else
    echo "$line"
  fi
done <"$root/package/INDEX" |
  # A category left without functions goes too.
  awk 'NR == 1 { print; next } /^ / { if (category != "") print category; category = ""; print; next }
       { category = $0 }' >"$pkg/INDEX"

# The C++ sources: each list, and the sources and headers of every folder
# that a list names (sources include each other by their path from the root).
cp "$root/package/Makefile" "$pkg/src/Makefile"
folders=()
for list in "$root"/*/*_sources.txt; do
  folder="$(basename "$(dirname "$list")")"
  mkdir -p "$pkg/src/$folder"
  cp "$list" "$pkg/src/$folder/"
  folders+=("$folder")
  mapfile -t -O "${#folders[@]}" folders < <(sed -e 's/#.*//' "$list" | awk 'NF == 2 { sub("/[^/]*$", "", $2); print $2 }')
done
for folder in $(printf '%s\n' "${folders[@]}" | sort -u); do
  mkdir -p "$pkg/src/$folder"
  find "$root/$folder" -maxdepth 1 -type f \( -name '*.cpp' -o -name '*.h' \) -exec cp {} "$pkg/src/$folder/" \;
done

tarball="$out/$name-$version.tar.gz"
tar -C "$stage" --sort=name --mtime="$date 00:00Z" --owner=0 --group=0 --numeric-owner -cf - "$name-$version" |
  gzip -n >"$tarball"
rm -rf "$stage"
echo "$tarball"

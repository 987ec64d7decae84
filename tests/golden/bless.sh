#!/usr/bin/env bash
# Runs one golden case and writes what the program did into the case folder (status, stdout,
# stderr and the files named on the command line after the case). Review every byte with
# independent readers before committing: these files are the expectation.
# Usage: tests/golden/bless.sh build/debug/src/korvex <case> [output file ...]
set -euo pipefail
program=$(realpath "$1"); case_dir=$(realpath "$(dirname "$0")/cases/$2"); shift 2
root=$(realpath "$(dirname "$0")/../..")
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
fix=$(realpath "$root/../shared/fixtures" 2>/dev/null || realpath "$root/../../shared/fixtures")
expand() { sed -e "s|\$FIX|$fix|g" -e "s|\$EXAMPLES|$root/examples|g" \
               -e "s|\$DATA|$root/tests/data|g" -e "s|\$WORK|$work|g"; }
[ -d "$case_dir/in" ] && cp -r "$case_dir/in/." "$work/"
if [ -f "$case_dir/setup" ]; then
  expand < "$case_dir/setup" | while read -r verb from to; do
    [ -n "$verb" ] && cp "$from" "$work/$to" && chmod u+w "$work/$to"; done
fi
mapfile -t args < <(expand < "$case_dir/args")
status=0
(cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$work" \
   "$program" "${args[@]}" > .golden-stdout 2> .golden-stderr) || status=$?
echo "$status" > "$case_dir/status"
for s in stdout stderr; do
  sed "s|$work|\$WORK|g" "$work/.golden-$s" > "$case_dir/$s"
  [ -s "$case_dir/$s" ] || rm "$case_dir/$s"
done
for f in "$@"; do mkdir -p "$case_dir/files/$(dirname "$f")"; cp "$work/$f" "$case_dir/files/$f"; done
echo "status $status"; ls -la "$case_dir" "$work"

#!/usr/bin/env bash
# Screenshots of a table window on each demo table in examples/, taken under Xvfb and stored in
# docs/screenshots/ for the README. Needs a built korvex (release, else debug; or $KORVEX),
# xvfb-run and the Qt 6 development files. Uses settings of its own, never the user's.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
korvex=${KORVEX:-$root/build/release/src/korvex}
[ -x "$korvex" ] || korvex=$root/build/debug/src/korvex
[ -x "$korvex" ] || { echo "korvex is not built yet (cmake --build --preset debug --target korvex)" >&2; exit 1; }
grab=$root/build/screengrab
# shellcheck disable=SC2046  # pkg-config's flags are meant to split
g++ -std=c++17 -fPIC -O1 "$root/scripts/ScreenGrab.cpp" -o "$grab" $(pkg-config --cflags --libs Qt6Gui)
settings=$(mktemp -d)
trap 'rm -rf "$settings"' EXIT
mkdir -p "$root/docs/screenshots"
for table in customers.db orders.dbf; do
  out=$root/docs/screenshots/${table%.*}.png
  # No window manager: the window stands at the top-left corner in its default size.
  XDG_CONFIG_HOME=$settings xvfb-run -a -s "-screen 0 1024x700x24" \
    sh -c '"$1" "$2" & pid=$!; sleep 5; "$3" "$4" 720 460; kill $pid' sh \
    "$korvex" "$root/examples/$table" "$grab" "$out"
  echo "$out"
done

#!/usr/bin/env bash
# Screenshots for the README and docs/screenshots/, taken under Xvfb: a table window on each
# demo table in examples/ (the grid as it opens, read-only), the grid in editing mode with the
# editor open, a memo window beside the grid, the incremental search's box over the Name column,
# and an open pick list of the grid's editor. Needs a built korvex and grid_tests
# (release, else debug; or $KORVEX), xvfb-run, xdotool and the Qt 6 development files. Uses
# settings of its own, never the user's.
set -euo pipefail
unset QT_QPA_PLATFORM  # the real X server, not the offscreen platform of the unit tests
root=$(cd "$(dirname "$0")/.." && pwd)
korvex=${KORVEX:-$root/build/release/src/korvex}
[ -x "$korvex" ] || korvex=$root/build/debug/src/korvex
[ -x "$korvex" ] || { echo "korvex is not built yet (cmake --build --preset debug --target korvex)" >&2; exit 1; }
grab=$root/build/screengrab

# Inside the X server (the script runs itself there): korvex on a table, the keys pressed in
# its window one after another, then the picture. No window manager: the window stands at the
# top-left corner in its default size.
if [ "${1:-}" = --inside ]; then
  out=$2 table=$3
  shift 3
  "$korvex" "$root/examples/$table" &
  pid=$!
  sleep 5
  if [ $# -gt 0 ]; then
    window=$(xdotool search --name "$table \\[Korvex\\]" | head -n 1)
    xdotool windowfocus --sync "$window"
    for key in "$@"; do
      # "type:TEXT" types the text; anything else is a key.
      case $key in
        type:*) xdotool type --delay 20 "${key#type:}" ;;
        *) xdotool key --clearmodifiers "$key" ;;
      esac
      sleep 1
    done
  fi
  # shellcheck disable=SC2086  # "WIDTH HEIGHT"
  "$grab" "$out" ${SHOT_SIZE:-720 460}
  kill "$pid"
  exit 0
fi

grid_tests=$(dirname "$korvex")/../tests/grid_tests
[ -x "$grid_tests" ] || { echo "grid_tests is not built yet (cmake --build --preset debug --target grid_tests)" >&2; exit 1; }
# shellcheck disable=SC2046  # pkg-config's flags are meant to split
g++ -std=c++17 -fPIC -O1 "$root/scripts/ScreenGrab.cpp" -o "$grab" $(pkg-config --cflags --libs Qt6Gui)
settings=$(mktemp -d)
trap 'rm -rf "$settings"' EXIT
shots=$root/docs/screenshots
mkdir -p "$shots"

# window_shot NAME TABLE [KEY...]: docs/screenshots/NAME.png of a window on examples/TABLE
# after the keys (xdotool key names).
window_shot() {
  local out=$shots/$1.png
  shift
  XDG_CONFIG_HOME=$settings xvfb-run -a -s "-screen 0 1024x700x24" bash "$0" --inside "$out" "$@"
  echo "$out"
}

# A picture of another state of the window (a multi-selection, a memo window) is one more
# line here with the keys that reach it (SHOT_SIZE: the part of the screen, default the
# window's "720 460").
window_shot customers customers.db
window_shot orders orders.dbf
window_shot editing customers.db F9 Down Right F2
SHOT_SIZE="1024 700" window_shot memo customers.db alt+m Return
# The structure editor in place of the grid (F8), on each of its pages.
window_shot structure-fields customers.db F8
window_shot structure-indexes customers.db F8 ctrl+Tab
window_shot structure-sql customers.db F8 ctrl+Tab ctrl+Tab
window_shot sql-page customers.db alt+Left alt+e ctrl+a \
  "type:select o.OrderNo, o.Item, c.Name, c.City from orders o join customers c on c.ID = o.CustID" ctrl+Return
window_shot search customers.db F7 Right t o m

# The pick list: the grid test that opens one pictures it when asked.
LSAN_OPTIONS=suppressions=$root/tests/lsan.supp QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME=$settings KORVEX_PICKLIST_SHOT=$shots/picklist.png xvfb-run -a -s "-screen 0 1024x700x24" \
  "$grid_tests" --gtest_filter=GridEditStylesTest.TypingInTheListSearchesByPrefixUntilTwoSecondsPass >/dev/null
echo "$shots/picklist.png"

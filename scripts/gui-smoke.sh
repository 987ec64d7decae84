#!/usr/bin/env bash
# The README's demo as a new user meets it: the built korvex started under Xvfb from the
# repository folder with the demo tables named by relative paths, as `./build.sh run` names
# them. Passes when one window shows each table (its title is the table's full path and
# " [Korvex]"); prints the window titles it saw. Needs xvfb-run and xwininfo (x11-utils).
#   scripts/gui-smoke.sh [korvex]   (default: the release build, else the debug build)
# Uses settings of its own, never the user's.
set -euo pipefail
unset QT_QPA_PLATFORM  # the real X server, not the offscreen platform of the unit tests
root=$(cd "$(dirname "$0")/.." && pwd)

# Inside the X server (the script runs itself there): start korvex, wait (at most 90 s, a
# debug build starts slowly) until both titles show, print the titles, end korvex.
if [ "${1:-}" = --inside ]; then
  korvex=$2
  cd "$root"
  "$korvex" examples/customers.db examples/orders.dbf &
  pid=$! titles=""
  for _ in $(seq 1 90); do
    sleep 1
    titles=$(xwininfo -root -tree | sed -n 's/^ *0x[0-9a-f]* "\(.*\)": .*/\1/p' | sort -u)
    grep -qxF "$root/examples/customers.db [Korvex]" <<<"$titles" &&
      grep -qxF "$root/examples/orders.dbf [Korvex]" <<<"$titles" && break
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  printf '%s\n' "$titles"
  exit 0
fi

korvex=${1:-$root/build/release/src/korvex}
[ -x "$korvex" ] || korvex=$root/build/debug/src/korvex
[ -x "$korvex" ] || { echo "korvex is not built yet (cmake --build --preset debug --target korvex)" >&2; exit 1; }
settings=$(mktemp -d)
trap 'rm -rf "$settings"' EXIT

titles=$(XDG_CONFIG_HOME=$settings xvfb-run -a -s "-screen 0 1024x700x24" bash "$0" --inside "$korvex")
echo "Window titles:"
sed 's/^/  /' <<<"$titles"
status=0
for table in customers.db orders.dbf; do
  if grep -qxF "$root/examples/$table [Korvex]" <<<"$titles"; then
    echo "ok: a window shows examples/$table"
  else
    echo "FAILED: no window shows examples/$table" >&2
    status=1
  fi
done
exit $status

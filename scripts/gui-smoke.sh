#!/usr/bin/env bash
# The README's demo as a new user meets it: the built korvex started under Xvfb from the
# repository folder with the demo tables named by relative paths, as `./build.sh run` names
# them. Passes when one window shows each table (its title is the table's full path and
# " [Korvex]"); prints the window titles it saw. Then, on a copy of customers.db, it opens the
# Notes memo through View Memo (Alt+M, Enter in the pick list), types into the memo window,
# posts it (Ctrl+Enter), closes the table (Ctrl+W) and reads the text back with a batch
# export; F6 ... Shift+F6 on the first window must leave it running, and F7 with a text that
# no record holds must warn about it.
# Needs xvfb-run, xwininfo (x11-utils) and xdotool.
#   scripts/gui-smoke.sh [korvex]   (default: the release build, else the debug build)
# Uses settings of its own, never the user's.
set -euo pipefail
unset QT_QPA_PLATFORM  # the real X server, not the offscreen platform of the unit tests
root=$(cd "$(dirname "$0")/.." && pwd)

# Waits (at most $2 seconds, default 90) until a window titled exactly $1 shows; false when
# none does.
wait_title() {
  for _ in $(seq 1 "${2:-90}"); do
    xwininfo -root -tree | sed -n 's/^ *0x[0-9a-f]* "\(.*\)": .*/\1/p' | grep -qxF "$1" && return 0
    sleep 1
  done
  return 1
}

# Starts korvex ($1) on a copy of customers.db in the folder $2 and waits for its window:
# sets pid, and wid to the window's id (empty when no window showed).
start_on_customers() {
  cp "$root"/examples/customers.* "$2"/
  "$1" "$2/customers.db" &
  pid=$! wid=""
  local title="$2/customers.db [Korvex]"
  wait_title "$title" && wid=$(xdotool search --name "^$(sed 's/[][\.*^$]/\\&/g' <<<"$title")\$" | head -n 1)
  return 0
}

# A memo window driven by keys on a copy of customers.db in $2; prints "memo: ..." lines,
# "memo: posted" when the typed text is in the table afterwards.
memo_smoke() {
  local korvex=$1 work=$2
  start_on_customers "$korvex" "$work"
  if [ -n "$wid" ]; then
    # A loaded machine may drop a key sent while the window is still settling: ask again.
    for _ in 1 2 3 4 5 6; do
      timeout 20 xdotool windowfocus --sync "$wid" key alt+m || true
      wait_title "Seznam:" 15 && break
    done
    if wait_title "Seznam:" 1; then
      xdotool key Return
      if wait_title "Memo:Notes"; then
        echo "memo: the memo window shows"
        sleep 1
        xdotool type --delay 50 "smoke memo "
        xdotool key ctrl+Return
        sleep 1
        timeout 20 xdotool windowfocus --sync "$wid" key ctrl+w || true
        sleep 2
      fi
    fi
  fi
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  "$korvex" /EXport "$work/customers.db" "$work/customers.csv" >/dev/null 2>&1 || true
  grep -q "smoke memo" "$work/customers.csv" 2>/dev/null && echo "memo: posted"
  return 0
}

# The SQL page driven by keys on copies of the demo tables in $2: Alt+Left opens the panel,
# Alt+E focuses the editor, a join typed over the default query and Ctrl+Enter performs it;
# prints "sql: result shown" when the window's title becomes "Query... [Korvex]" and
# "sql: table back" when Alt+C (Close Query) brings the table back.
sql_smoke() {
  local korvex=$1 work=$2/sql
  mkdir -p "$work"
  cp "$root"/examples/orders.dbf "$work"/
  start_on_customers "$korvex" "$work"
  if [ -n "$wid" ]; then
    for _ in 1 2 3 4 5 6; do
      timeout 20 xdotool windowfocus --sync "$wid" key alt+Left alt+e ctrl+a || true
      sleep 1
      xdotool type --delay 20 "select o.OrderNo, c.City from orders o join customers c on c.ID = o.CustID"
      xdotool key ctrl+Return
      wait_title "Query... [Korvex]" 15 && break
    done
    if wait_title "Query... [Korvex]" 1; then
      echo "sql: result shown"
      timeout 20 xdotool windowfocus --sync "$wid" key alt+c || true
      wait_title "$work/customers.db [Korvex]" 15 && echo "sql: table back"
    fi
  fi
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  return 0
}

# The structure editor driven by keys on a copy of customers.db in $2: F8 shows it in place of
# the grid, Ctrl+N creates a new table from it through the save dialog; prints
# "structure: created" when the new table's file is there afterwards.
structure_smoke() {
  local korvex=$1 work=$2
  mkdir -p "$work/structure"
  start_on_customers "$korvex" "$work/structure"
  if [ -n "$wid" ]; then
    for _ in 1 2 3 4 5 6; do
      timeout 20 xdotool windowfocus --sync "$wid" key F8 || true
      sleep 2
      timeout 20 xdotool windowfocus --sync "$wid" key ctrl+n || true
      wait_title "Select new table" 15 && break
    done
    if wait_title "Select new table" 1; then
      echo "structure: the editor asks for the new table"
      xdotool type --delay 30 "$work/structure/smoke_new.db"
      xdotool key Return
      # A loaded machine may take a while to create it: wait for the file, not a fixed time.
      for _ in $(seq 30); do [ -f "$work/structure/smoke_new.db" ] && break; sleep 1; done
      sleep 1
      xdotool key Return  # "Table created... Close this window?": Yes
      sleep 2
    fi
  fi
  kill -0 "$pid" 2>/dev/null && echo "structure: korvex runs on"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  [ -f "$work/structure/smoke_new.db" ] && echo "structure: created"
  return 0
}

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
  # The filter row as a user meets it: F6, a letter typed into it, Down, Shift+F6. The
  # program must still be running afterwards.
  if win=$(xdotool search --name "customers.db \[Korvex\]" 2>/dev/null | head -n1) && [ -n "$win" ]; then
    xdotool windowactivate --sync "$win" 2>/dev/null || xdotool windowfocus --sync "$win" || true
    for keys in F6 a Down F6 Escape shift+F6; do xdotool key --window "$win" "$keys"; sleep 0.5; done
    kill -0 "$pid" 2>/dev/null && echo "FILTERS-OK"
    # The incremental search: F7 opens the box, Right moves it to the Name column, "tom"
    # finds Tom Smith and Enter keeps him; "zzz" finds nothing and Enter warns ("Upozornění").
    for keys in F7 Right t o m Return F7 Right z z z Return; do xdotool key --window "$win" "$keys"; sleep 0.5; done
    if wait_title "Upozornění" 20; then
      xdotool key Return
      sleep 0.5
      xdotool key --window "$win" Escape
      sleep 0.5
      kill -0 "$pid" 2>/dev/null && echo "SEARCH-OK"
    fi
  fi
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  printf '%s\n' "$titles"
  memo_smoke "$korvex" "$3"
  structure_smoke "$korvex" "$3"
  sql_smoke "$korvex" "$3"
  exit 0
fi

korvex=${1:-$root/build/release/src/korvex}
[ -x "$korvex" ] || korvex=$root/build/debug/src/korvex
[ -x "$korvex" ] || { echo "korvex is not built yet (cmake --build --preset debug --target korvex)" >&2; exit 1; }
settings=$(mktemp -d)

work=$(mktemp -d)
trap 'rm -rf "$settings" "$work"' EXIT
titles=$(XDG_CONFIG_HOME=$settings xvfb-run -a -s "-screen 0 1024x700x24" bash "$0" --inside "$korvex" "$work")
echo "Window titles:"
sed 's/^/  /' <<<"$titles"
status=0
# expect LINE OK FAILED: the inside run printed LINE; says OK, else FAILED (and fails).
expect() {
  if grep -qxF "$1" <<<"$titles"; then
    echo "ok: $2"
  else
    echo "FAILED: $3" >&2
    status=1
  fi
}
for table in customers.db orders.dbf; do
  expect "$root/examples/$table [Korvex]" "a window shows examples/$table" "no window shows examples/$table"
done
for step in "memo: the memo window shows" "memo: posted" \
            "structure: the editor asks for the new table" "structure: korvex runs on" "structure: created" \
            "sql: result shown" "sql: table back"; do
  expect "$step" "$step" "$step"
done
expect SEARCH-OK "F7, a text found, a text not found warned about and Escape leave korvex running" \
  "the incremental search (F7 ... Enter) did not warn about a text not found"
expect FILTERS-OK "F6, typing into the filter row, Down and Shift+F6 leave korvex running" \
  "korvex did not survive the filter row (F6 ... Shift+F6)"
exit $status

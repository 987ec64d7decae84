#!/usr/bin/env bash
# Times the Paradox driver against pxlib (libpx) on one machine in one run, on a table of
# (Long, Alpha 30, Alpha 20, Number, Date, Logical):
#   appending RECORDS records (driver, unkeyed and keyed) vs pxlib's writer. pxlib's writer
#   is timed on PXRECORDS records (default 20,000) and scaled linearly to RECORDS;
#   full scan to CSV: driver vs a pxlib read loop printing the same CSV (checked equal);
#   opening a 1,000-record and a RECORDS-record table; peak memory of the scans.
# Needs pxlib-dev (pkg-config pxlib). Usage: bench/paradox_bench.sh [RECORDS [PXRECORDS]]
set -euo pipefail
records=${1:-1000000}
pxrecords=${2:-20000}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --preset release > /dev/null
cmake --build --preset release --target bench_paradox -j2 > /dev/null
bench="$root/build/release/bench/bench_paradox"

run() {  # prints "seconds peakKB" of one bench_paradox run (seconds as the program reports)
  /usr/bin/time -f "%M" "$bench" "$@" 2> "$work/time" > "$work/out"
  echo "$(awk '{print $(NF-1)}' "$work/out") $(tail -1 "$work/time")"
}
ratio() { echo "$1 $2" | awk '{printf "%.3f", $1 / ($2 > 0 ? $2 : 0.000001)}'; }

echo "== append"
ours=$(run make "$work/bench.db" "$records"); echo "korvex unkeyed $records records: ${ours% *} s"
keyed=$(run make "$work/keyed.db" "$records" keyed); echo "korvex keyed   $records records: ${keyed% *} s"
px=$(run pxmake "$work/pxlib.db" "$pxrecords"); pxs=${px% *}
scaled=$(echo "$pxs $pxrecords $records" | awk '{printf "%.3f", $1 * $3 / $2}')
echo "pxlib          $pxrecords records: $pxs s ($(echo "$pxs $pxrecords" | awk '{printf "%.1f", $1 * 1e6 / $2}') us a record), scaled to $records: $scaled s"
echo "ratio pxlib/korvex (unkeyed) $(ratio "$scaled" "${ours% *}")   (target >= 20)"
echo "ratio pxlib/korvex (keyed)   $(ratio "$scaled" "${keyed% *}")"
ls -l "$work/bench.db" "$work/keyed.db" "$work/keyed.px" | awk '{print "bytes", $5, $9}' | sed "s|$work/||"

echo "== full scan to CSV (seconds, peak KB)"
ours=$(run csv "$work/bench.db" "$work/ours.csv"); echo "korvex $ours"
px=$(run pxcsv "$work/bench.db" "$work/pxlib.csv"); echo "pxlib  $px"
cmp -s "$work/ours.csv" "$work/pxlib.csv" && echo "CSV identical" || echo "CSV DIFFERS"
echo "ratio korvex/pxlib $(ratio "${ours% *}" "${px% *}")   (target <= 0.5)"

echo "== opening (mean of 200 opens, each reading the count and the first record)"
"$bench" make "$work/small.db" 1000 > /dev/null
small=$(run open "$work/small.db" 200); large=$(run open "$work/bench.db" 200)
echo "1000 records:     ${small% *} s"
echo "$records records: ${large% *} s   ratio $(ratio "${large% *}" "${small% *}")"
smallscan=$(run csv "$work/small.db" "$work/small.csv")
echo "peak KB scanning 1000 records: ${smallscan#* }, $records records: ${ours#* }"

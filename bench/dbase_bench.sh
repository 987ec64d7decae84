#!/usr/bin/env bash
# Times the dBASE driver against peers on one machine in one run:
#   full scan of a 1,000,000-record table to CSV: bench_dbase vs ogr2ogr (GDAL) vs pgdbf;
#   appending 1,000,000 records without an index and with one .mdx tag, side by side.
# Peers are installed here when apt-get can (root or sudo) and skipped otherwise; CI's set-up
# script does not install them. Usage: bench/dbase_bench.sh [RECORDS]
set -euo pipefail
records=${1:-1000000}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --preset release > /dev/null
cmake --build --preset release --target bench_dbase -j2 > /dev/null
bench="$root/build/release/bench/bench_dbase"

install_peer() {  # command package
  command -v "$1" > /dev/null && return 0
  local sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo -n)
  "${sudo_cmd[@]}" apt-get install -y -qq "$2" > /dev/null 2>&1 || true
  command -v "$1" > /dev/null
}

seconds() {  # runs a command, prints its wall time and peak memory
  /usr/bin/time -f "%e %M" "$@" 2> "$work/time" > /dev/null
  tail -1 "$work/time"
}

echo "== append $records records"
"$bench" make-mdx "$work/indexed.dbf" "$records" | tee "$work/mdx.txt"
"$bench" make "$work/bench.dbf" "$records" | tee "$work/plain.txt"
paste "$work/mdx.txt" "$work/plain.txt" | awk '{printf "ratio append with one .mdx tag / without %.2f\n", $4 / ($9 > 0 ? $9 : 0.001)}'
rm -f "$work/indexed.dbf" "$work/indexed.mdx"
ls -l "$work/bench.dbf" | awk '{print "table bytes", $5}'

echo "== full scan to CSV (seconds, peak KB)"
ours=$(seconds "$bench" csv "$work/bench.dbf" "$work/ours.csv")
echo "korvex  $ours"
base=${ours%% *}
if install_peer ogr2ogr gdal-bin; then
  gdal=$(seconds ogr2ogr -f CSV "$work/gdal.csv" "$work/bench.dbf")
  echo "ogr2ogr $gdal  ratio korvex/ogr2ogr $(echo "$base ${gdal%% *}" | awk '{printf "%.2f", $1 / ($2 > 0 ? $2 : 0.001)}')"
else
  echo "ogr2ogr not available: skipped"
fi
if install_peer pgdbf pgdbf; then
  pg=$(seconds pgdbf "$work/bench.dbf")
  echo "pgdbf   $pg  ratio korvex/pgdbf $(echo "$base ${pg%% *}" | awk '{printf "%.2f", $1 / ($2 > 0 ? $2 : 0.001)}')"
else
  echo "pgdbf not available: skipped"
fi

#!/bin/sh
# Builds fuzz seeds from the shared Paradox fixtures: 4-byte length, the .db, its .mb if any.
# Usage: fuzz/paradox_seed.sh FIXTURES_DIR OUT_DIR
set -e
fixtures=$1
out=$2
mkdir -p "$out"
for db in "$fixtures"/*/*.db "$fixtures"/*/*.DB; do
    [ -f "$db" ] || continue
    stem=${db%.*}
    mb=""
    for cand in "$stem.mb" "$stem.MB"; do [ -f "$cand" ] && mb=$cand; done
    name=$(basename "$stem")
    python3 -c "import struct,sys; sys.stdout.buffer.write(struct.pack('<I', $(stat -c %s "$db")))" > "$out/$name"
    cat "$db" >> "$out/$name"
    if [ -n "$mb" ] && [ "$(stat -c %s "$mb")" -lt 100000 ]; then cat "$mb" >> "$out/$name"; fi
done

#!/bin/sh
# Builds write-script seeds of fuzz_paradox_companions (control byte 0x40, see
# ParadoxCompanionsFuzz.cpp): tables the target creates itself in each weighted sort order
# (empty parts, then the table's description and a script), and copies of the tables in the
# folders given, packed like paradox_companions_seed.sh does, each followed by a script;
# half of them open exclusively (0x20). With FUZZER (a built fuzz_paradox_companions) the
# tables it creates from the first seeds are packed as seeds of their own as well.
# Usage: fuzz/paradox_write_seed.sh OUT_DIR FUZZER|- TABLE_DIR...
set -e
out=$1
fuzzer=$2
shift 2
mkdir -p "$out"
made=$(mktemp -d)
trap 'rm -rf "$made"' EXIT
python3 - "$out" "$@" <<'PY'
import os, random, struct, sys
out = sys.argv[1]
rnd = random.Random(7)

def script(n):
    # A bulk insert (15), mostly inserts (0, 1), then updates (2), deletes (3), orders (4),
    # seeks (5, 13), flushes (6), reads (7).
    ops = [15, rnd.randrange(4, 40), rnd.randrange(256)]
    for _ in range(n):
        op = rnd.choice([0, 0, 0, 1, 1, 2, 2, 3, 4, 5, 13, 6, 7, 15])
        ops.append(op)
        ops.extend(rnd.randrange(256) for _ in range(rnd.randrange(6, 24)))
    return bytes(ops)

empty = struct.pack("<I", 0) * 6
# Sort orders by their place in the target's list: 0 ascii, 1 DBWINUS0, 2 ANSIINTL, 3 ANSII850,
# 6 czech, 7 hun852dc (pairs), 13 anczech, 14 anhundc (pairs), 19 ANSISPAN (pairs), 22 ANTURK.
for order in [0, 1, 2, 3, 6, 7, 13, 14, 19, 22]:
    for exclusive in (0, 0x20):
        shape = rnd.randrange(256)
        # Indexes: the first four kinds, two more when exclusive, a unique one in every other order.
        indexes = (0x3F if exclusive else 0x0F) | (0x40 if order % 2 else 0)
        table = bytes([order, shape, indexes, rnd.randrange(256)])
        control = 0x40 | exclusive | (0x80 if order == 13 else 0)  # anczech with a password
        blob = bytes([control]) + empty + table + script(120)
        open(os.path.join(out, "create-%02d-%s" % (order, "x" if exclusive else "s")), "wb").write(blob)
PY
for dir in "$@"; do
    "$(dirname "$0")/paradox_companions_seed.sh" "$made/packed" "$dir"
done
if [ "$fuzzer" != "-" ]; then
    for seed in "$out"/create-02-x "$out"/create-07-x "$out"/create-14-s "$out"/create-19-x; do
        "$fuzzer" "$seed" >/dev/null 2>&1 &
        pid=$!
        wait $pid || true
        name=$(basename "$seed")
        mkdir -p "$made/tables/$name"
        cp /dev/shm/korvex-pxcfuzz-$pid/* "$made/tables/$name/" 2>/dev/null || true
        rm -rf /dev/shm/korvex-pxcfuzz-$pid
        "$(dirname "$0")/paradox_companions_seed.sh" "$made/packed" "$made/tables/$name"
    done
fi
python3 - "$out" "$made/packed" <<'PY'
import os, random, sys
out, packed = sys.argv[1], sys.argv[2]
rnd = random.Random(11)
if os.path.isdir(packed):
    for name in sorted(os.listdir(packed)):
        data = open(os.path.join(packed, name), "rb").read()
        for exclusive in (0, 0x20):
            ops = bytes(rnd.randrange(256) for _ in range(600))
            blob = bytes([data[0] | 0x40 | exclusive]) + data[1:] + ops
            open(os.path.join(out, "write-%s-%s" % (name, "x" if exclusive else "s")), "wb").write(blob)
PY

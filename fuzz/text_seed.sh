#!/usr/bin/env bash
# Builds the seed corpora of the text-parser targets and of fuzz_preload_file from the test
# data: structure texts (.stx, the golden cases' definition and listing texts), CSV files,
# change and copy scripts (from the format notes' and tests' examples), and Pre-Load Files
# holding the CSV files and table texts (written by plf_seed of the same fuzz build).
# Usage: fuzz/text_seed.sh FUZZ_BUILD_DIR OUT_DIR
# makes OUT_DIR/structure, csv, change, copy and preload.
set -euo pipefail
build=$1
out=$2
repo=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$out"/{structure,csv,change,copy,preload,table_text}

for f in "$repo"/tests/data/structure/*.stx "$repo"/tests/golden/cases/*/in/*.txt \
         "$repo"/tests/golden/cases/*/files/*.txt; do
  [ -f "$f" ] && cp "$f" "$out/structure/$(basename "$(dirname "$(dirname "$f")")")_$(basename "$f")"
done
for f in "$repo"/tests/data/transfer/*.csv "$repo"/tests/golden/cases/*/*/*.csv; do
  [ -f "$f" ] && cp "$f" "$out/csv/$(basename "$(dirname "$(dirname "$f")")")_$(basename "$f")"
done

printf '*"1": (NAME="Jones")\r\n+"3": (ID=3, NAME="Say ""hi""", PRICE=%%, STAMP="", OK=0, NOTE=*)\r\n!"1": (ID=2)\r\n-"7"\r\n' \
  > "$out/change/example.csnv"
printf '+"4": (ID=4, NAME="x", DAY="05.03.2001", AT="09:05:03.250", STAMP="05.03.2001 09:05:03", CASH=1.25)\r\n*"2": (NAME="two\r\nlines (really")\r\n# note\r\n*"2": (RAW="$B:aGk=", OK=1, PRICE=&)\r\n-"1"\r\n' \
  > "$out/change/kinds.csnv"
printf "*\"'1\": (NAME=\"compound\")\r\n*\"1\": (NAME=\"never closed\r\n" > "$out/change/odd.csnv"

printf 'ID\r\nNAME=NAME\r\nPRICE="1.5"\r\nNOTE="a ""quoted"" memo"\r\nDAY="05.03.2001"\r\n' > "$out/copy/basic.txt"
printf '  ID = ID \r\nOK="True"junk\r\nCASH=\r\n[next]\r\nNAME="never"\r\n' > "$out/copy/odd.txt"

printf '@ID;NAME;PRICE;DAY;AT;STAMP;OK;NOTE;RAW\r\n1;"Smith";1.50;05.03.2001;09:05:03;05.03.2001 09:05:03.250;1;"memo";$B:aGk=\r\n2;NULL;NULL;NULL;NULL;NULL;0;NULL;NULL\r\n' \
  > "$out/table_text/kinds.txt"
"$build"/fuzz/plf_seed "$out/preload" "$out"/table_text/*.txt "$out"/csv/*

#!/usr/bin/env bash
# Korvex set-up in one command.
#   ./build.sh run    installs missing Debian packages, builds, runs Korvex on examples/
#   ./build.sh test   installs missing Debian packages, builds with ASan/UBSan (benchmarks
#                     included), runs every test
#   ./build.sh fuzz   installs missing Debian packages, builds the libFuzzer targets with clang
#                     (build/fuzz) without running them
set -euo pipefail
cd "$(dirname "$0")"

what=${1:-run}
jobs=$(nproc 2>/dev/null || echo 2)

bash scripts/setup.sh

case "$what" in
  run)
    cmake --preset release >/dev/null
    cmake --build --preset release -j "$jobs" --target korvex
    exe=build/release/src/korvex
    if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
      echo "Opening the demo tables of examples/ in table windows."
      exec "$exe" examples/*.db examples/*.dbf
    fi
    out=${KORVEX_DEMO_OUT:-$(mktemp -d /tmp/korvex-demo.XXXXXX)}
    mkdir -p "$out"
    echo "No display: exporting the demo tables of examples/ to CSV in $out"
    status=0
    for t in examples/*.db examples/*.dbf; do
      [ -e "$t" ] || continue
      csv="$out/$(basename "$t").csv"
      if "$exe" /EXport "$t" "$csv"; then echo "  wrote $csv"; else status=1; fi
    done
    exit $status
    ;;
  test)
    cmake --preset debug >/dev/null
    cmake --build --preset debug -j "$jobs"
    ctest --preset debug
    ;;
  fuzz)
    cmake --preset fuzz >/dev/null
    cmake --build --preset fuzz -j "$jobs"
    ;;
  *)
    echo "usage: $0 run|test|fuzz" >&2
    exit 2
    ;;
esac

#!/usr/bin/env bash
# Runs every benchmark and prints its figures. Benchmarks report; they do not pass or fail.
set -uo pipefail
build="$(realpath "${1:-build}")"
root="$(cd "$(dirname "$0")/.." && pwd)"
for binary in "$build"/*_bench; do
  [ -x "$binary" ] || continue
  echo "== $(basename "$binary")"
  "$binary" || echo "(benchmark exited with status $?)"
  echo
done
for script in "$root"/bench/*.bench.mjs; do
  [ -f "$script" ] || continue
  echo "== $(basename "$script")"
  (cd "$root/ui" && ORVANE_BINARY="$build/orvane" node "$script") || echo "(benchmark exited with status $?)"
  echo
done

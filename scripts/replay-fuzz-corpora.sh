#!/usr/bin/env bash
# Runs every fuzz target once over each file of its committed corpus (no fuzzing) and prints
# one line per target: "PASS name (N inputs)" or "FAIL name", then its output.
#   replay-fuzz-corpora.sh DIR
set -uo pipefail
dir="$(realpath "$1")"
root="$(cd "$(dirname "$0")/.." && pwd)"
status=0
for src in "$root"/tests/fuzz/*_fuzz.cpp; do
  target="$(basename "$src" .cpp)"
  inputs=("$root/tests/fuzz/corpus/$target"/*)
  if [ ! -e "${inputs[0]}" ]; then
    echo "FAIL $target (no corpus in tests/fuzz/corpus/$target)"; status=1; continue
  fi
  if out=$("$dir/$target" -timeout=30 "${inputs[@]}" 2>&1); then
    echo "PASS $target (${#inputs[@]} inputs)"
  else
    echo "FAIL $target"; echo "$out" | tail -40; status=1
  fi
done
exit $status

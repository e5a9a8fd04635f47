#!/usr/bin/env bash
# Fuzzes every target in the ASan build folder for FUZZ_SECONDS each (default 600), starting
# from its seed corpus. New inputs go to DIR/fuzz-corpus/<target>, crashes and the inputs that
# caused them to DIR/fuzz-findings/; copy a finding into tests/fuzz/corpus/<target>/ once fixed.
#   run-fuzz.sh DIR [TARGET...]
set -uo pipefail
dir="$(realpath "$1")"; shift
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${FUZZ_SECONDS:-600}"
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=($(cd "$root/tests/fuzz" && ls *_fuzz.cpp | sed 's/\.cpp$//'))
mkdir -p "$dir/fuzz-findings"
status=0
for target in "${targets[@]}"; do
  mkdir -p "$dir/fuzz-corpus/$target"
  echo "== fuzzing $target for ${seconds}s"
  # -rss_limit_mb stays below what the machine can spare when others build beside it.
  "$dir/$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$dir/fuzz-findings/$target-" \
    "$dir/fuzz-corpus/$target" "$root/tests/fuzz/corpus/$target" 2>&1 | tee "$dir/fuzz-findings/$target.log" |
    grep -E '^(stat::|==[0-9]+==|SUMMARY|artifact_prefix|Test unit written|Done )' || true
  [ "${PIPESTATUS[0]}" -eq 0 ] || { echo "FAILED: $target (log: $dir/fuzz-findings/$target.log)"; status=1; }
done
exit $status

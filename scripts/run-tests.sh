#!/usr/bin/env bash
# Runs the core unit tests (also under AddressSanitizer + UndefinedBehaviorSanitizer, the session
# tests under ThreadSanitizer, and the fuzz corpora replayed), the page unit tests and the
# end-to-end tests of the real app, then prints one summary line: "N passed, N failed".
set -uo pipefail
build="$(realpath "${1:-build}")"
root="$(cd "$(dirname "$0")/.." && pwd)"
logs="$(mktemp -d)"
passed=0
failed=0
status=0

# Runs ctest in folder $1 with the further arguments and adds its counts to the summary.
count_ctest() {
  local dir="$1" log="$logs/ctest-$(basename "$1").log"
  shift
  (cd "$dir" && ctest -j2 --output-on-failure --timeout 300 "$@") 2>&1 | tee "$log"
  [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
  local line total bad
  if line=$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -1); then
    total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
    bad=$(sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/' <<<"$line")
    passed=$((passed + total - bad)); failed=$((failed + bad))
  else
    failed=$((failed + 1))
  fi
}

echo "== core unit tests (ctest)"
count_ctest "$build"

# Sanitizer builds beside the main one; any report ends the test that made it, which fails.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:strict_string_checks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

echo "== core unit tests with AddressSanitizer and UndefinedBehaviorSanitizer"
if bash "$root/scripts/sanitizer-build.sh" address "$build-asan"; then
  count_ctest "$build-asan"
  echo "== fuzz corpora replayed"
  bash "$root/scripts/replay-fuzz-corpora.sh" "$build-asan" | tee "$logs/fuzz.log"
  [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
  passed=$((passed + $(grep -c '^PASS' "$logs/fuzz.log"))); failed=$((failed + $(grep -c '^FAIL' "$logs/fuzz.log")))
else
  status=1; failed=$((failed + 1))
fi

echo "== session tests with ThreadSanitizer"
if bash "$root/scripts/sanitizer-build.sh" thread "$build-tsan"; then
  # The session tests both in this process and through orvane-headless, which is built with the
  # same sanitizer, so its races end the child and fail the test too.
  count_ctest "$build-tsan" -R '^(Drivers/SessionCommands[.]|(SessionLocks|BrokenSessionLock|BreakableLock|Pty|PtyInput|OutputPumpTest|CloseAllSessions)[.])'
else
  status=1; failed=$((failed + 1))
fi

echo "== page unit tests (vitest)"
(cd "$root/ui" && npx vitest run --reporter=default --reporter=json --outputFile="$logs/vitest.json") 2>&1 | tee "$logs/vitest.log"
[ "${PIPESTATUS[0]}" -eq 0 ] || status=1
if [ -f "$logs/vitest.json" ]; then
  read -r vp vf < <(node -e 'const r=require(process.argv[1]);console.log(r.numPassedTests, r.numFailedTests)' "$logs/vitest.json")
  passed=$((passed + vp)); failed=$((failed + vf))
else
  failed=$((failed + 1))
fi

echo "== end-to-end tests (the real app under Xvfb, WebDriver)"
# The runner applies its timeout to each file as a whole too, so it must cover the longest file
# (fifty kills and restarts, several minutes on a busy machine); tests bound their own waits.
(cd "$root/ui" && ORVANE_BINARY="$build/orvane" node --test --test-concurrency=1 --test-timeout=900000 "$root"/tests/e2e/*.test.mjs) 2>&1 | tee "$logs/e2e.log"
[ "${PIPESTATUS[0]}" -eq 0 ] || status=1
ep=$(grep -E '^# pass [0-9]+' "$logs/e2e.log" | tail -1 | awk '{print $3}')
ef=$(grep -E '^# fail [0-9]+' "$logs/e2e.log" | tail -1 | awk '{print $3}')
if [ -n "$ep" ] && [ -n "$ef" ]; then
  passed=$((passed + ep)); failed=$((failed + ef))
else
  failed=$((failed + 1))
fi

rm -rf "$logs"
echo
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$status" -eq 0 ]

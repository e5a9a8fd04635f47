#!/usr/bin/env bash
# Runs the core unit tests, the page unit tests and the end-to-end tests of the real app,
# then prints one summary line: "N passed, N failed".
set -uo pipefail
build="$(realpath "${1:-build}")"
root="$(cd "$(dirname "$0")/.." && pwd)"
logs="$(mktemp -d)"
passed=0
failed=0
status=0

echo "== core unit tests (ctest)"
(cd "$build" && ctest -j2 --output-on-failure --timeout 300) 2>&1 | tee "$logs/ctest.log"
[ "${PIPESTATUS[0]}" -eq 0 ] || status=1
if line=$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$logs/ctest.log" | tail -1); then
  total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
  bad=$(sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/' <<<"$line")
  passed=$((passed + total - bad)); failed=$((failed + bad))
else
  failed=$((failed + 1))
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
(cd "$root/ui" && ORVANE_BINARY="$build/orvane" node --test --test-concurrency=1 --test-timeout=180000 "$root"/tests/e2e/*.test.mjs) 2>&1 | tee "$logs/e2e.log"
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

#!/usr/bin/env bash
# Runs the Vite dev server on 127.0.0.1:1420 and the app pointed at it.
set -euo pipefail
binary="$(realpath "$1")"
cd "$(dirname "$0")/../ui"
npx vite --host 127.0.0.1 --port 1420 --strictPort &
server=$!
trap 'kill $server 2>/dev/null' EXIT
for _ in $(seq 1 100); do
  (exec 3<>/dev/tcp/127.0.0.1/1420) 2>/dev/null && break
  sleep 0.1
done
ORVANE_DEV=1 bash ../scripts/run-app.sh "$binary"

#!/usr/bin/env bash
# Runs the Vite dev server on 127.0.0.1:1420 and a development build of the app, which loads
# its page from there.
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
bash ../scripts/run-app.sh "$binary"

#!/usr/bin/env bash
# Starts the app; without a display it runs under a virtual one and says so.
set -euo pipefail
binary="$1"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$binary"
fi
echo "No display found: running Orvane under Xvfb (virtual display). Set DISPLAY to see the window."
exec xvfb-run -a -s "-screen 0 1600x1000x24" "$binary"

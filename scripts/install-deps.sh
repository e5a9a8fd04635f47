#!/usr/bin/env bash
# Installs what building, running and testing Orvane needs on Debian 12, only what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  # build
  cmake g++ make pkg-config libwebkit2gtk-4.1-dev libgtk-3-dev libx11-dev nlohmann-json3-dev
  librust-blake3-dev libgtest-dev libsqlite3-dev libicu-dev libxtst-dev libsoup-3.0-dev libgstreamer1.0-dev
  # run: video playback in the webview, emoji drawn in colour rather than as empty boxes, and
  # git for the tree's change marks and the Changes window
  gstreamer1.0-plugins-good gstreamer1.0-libav fonts-noto-color-emoji git
  # sanitizer builds and fuzzing: clang with its sanitizer runtimes and libFuzzer
  clang libclang-rt-14-dev
  # test and benchmark: headless display, WebDriver, reference tools
  xvfb xauth webkit2gtk-driver b3sum xterm x11-utils sqlite3 xclip xdotool locales
  # desktop files and the Debian package: icons drawn from the SVG, the package tools and the
  # validators the package test runs
  librsvg2-bin dpkg-dev file desktop-file-utils appstream lintian
)

missing=()
for pkg in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
if ! command -v node >/dev/null 2>&1; then missing+=(nodejs npm); fi

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# A locale whose decimal separator is a comma: the tests check that numbers are read the same
# under it.
if ! locale -a 2>/dev/null | grep -qx 'de_DE\.utf8'; then
  echo "Generating the de_DE.UTF-8 locale"
  $sudo sed -i 's/^# *\(de_DE\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  $sudo locale-gen >/dev/null
fi

# npm packages, from the lockfile; skipped when the lockfile has not changed since the last install.
stamp=ui/node_modules/.orvane-lock-stamp
if [ ! -f "$stamp" ] || ! cmp -s ui/package-lock.json "$stamp"; then
  (cd ui && npm ci --no-audit --no-fund --loglevel=error)
  cp ui/package-lock.json "$stamp"
fi

#!/usr/bin/env bash
# Installs the built app under PREFIX (and DESTDIR, when set): usage: install.sh BUILD PREFIX
set -euo pipefail
build="$1"
prefix="$2"
cmake --install "$build" --prefix "$prefix" --strip
# On the live system, a menu that keeps an icon cache must hear of the new icon; without a
# cache the icon is found by looking.
if [ -z "${DESTDIR:-}" ]; then
  cache_dir="$prefix/share/icons/hicolor"
  if [ -f "$cache_dir/icon-theme.cache" ] && command -v gtk-update-icon-cache >/dev/null; then
    gtk-update-icon-cache -q -t -f "$cache_dir" || true
  fi
fi

#!/usr/bin/env bash
# Removes what install.sh put under PREFIX (and DESTDIR, when set): usage: uninstall.sh BUILD PREFIX
# The list of files comes from installing the same build into a scratch folder, so it does not
# depend on a manifest left by the last install.
set -euo pipefail
build="$1"
prefix="$2"
root="${DESTDIR:-}"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
DESTDIR="$scratch" cmake --install "$build" --prefix "$prefix" >/dev/null
removed=0
while IFS= read -r -d '' file; do
  target="$root${file#"$scratch"}"
  if [ -e "$target" ] || [ -L "$target" ]; then
    rm -f "$target"
    echo "-- Removed: $target"
    removed=$((removed + 1))
  fi
done < <(find "$scratch" \( -type f -o -type l \) -print0)
# Folders of Orvane's own (its libexec and doc folders) go when empty; shared ones stay.
while IFS= read -r -d '' dir; do
  rmdir "$root${dir#"$scratch"}" 2>/dev/null || true
done < <(find "$scratch" -depth -type d -name orvane -print0)
if [ -z "$root" ]; then
  cache_dir="$prefix/share/icons/hicolor"
  if [ -f "$cache_dir/icon-theme.cache" ] && command -v gtk-update-icon-cache >/dev/null; then
    gtk-update-icon-cache -q -t -f "$cache_dir" || true
  fi
fi
echo "Removed $removed files."

#!/usr/bin/env bash
# Gathers the real photos of tools/models/photos.py into one folder. Photos of installed packages are
# copied; python3-skimage's would pull in a large dependency tree, so its .deb is downloaded from the
# Debian archive and only unpacked. A folder that already holds every photo is left alone.
#
#   fetch_photos.sh OUT_DIR
set -euo pipefail
out=$1
here=$(cd "$(dirname "$0")" && pwd)
list=$(/usr/bin/python3 "$here/../../tools/models/photos.py")
mkdir -p "$out"

missing=0
while IFS=$'\t' read -r _ _ name; do
  [[ -s "$out/$name" ]] || missing=1
done <<<"$list"
((missing)) || exit 0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
declare -A root
while IFS=$'\t' read -r pkg dir name; do
  if [[ -z "${root[$pkg]:-}" ]]; then
    if [[ -d "$dir" ]] && dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      root[$pkg]=""
    else
      (cd "$work" && apt-get download -q "$pkg" >/dev/null 2>&1) || {
        echo "fetch_photos: cannot download $pkg" >&2
        exit 1
      }
      dpkg-deb -x "$work"/"${pkg}"_*.deb "$work/$pkg"
      root[$pkg]="$work/$pkg"
    fi
  fi
  cp "${root[$pkg]}$dir/$name" "$out/$name"
done <<<"$list"

#!/usr/bin/env bash
# Installs what is needed, builds, and converts the bundled NM study to an
# Interfile header and image data file in out/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" "$root/build"
mkdir -p "$root/out"
if [ -x "$root/build/tarvik/tarvik" ]; then
  "$root/build/tarvik/tarvik" -i "$root/samples/NM-MONO2-16-13x-heart.dcm" -o "$root/out/heart.hdr"
  echo "Wrote $root/out/heart.hdr and $root/out/heart.img"
else
  echo "Built the toolkit in $root/build."
fi

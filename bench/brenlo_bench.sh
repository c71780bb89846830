#!/usr/bin/env bash
# brenlo on a 4096 x 4096 16-bit CT (32 MiB of pixel data) in the byte orders
# 2 (little endian), 0 (big endian) and 3 (swapped words, which needs the
# pixel copy), against Debian's medcon converting the same file to DICOM
# (medcon cannot read type 3: brenlo's type 3 is compared with medcon on
# type 2) and against copying the file with cp. Prints median wall times of N
# runs, the ratios, and peak memory (GNU time), also for an image four times
# the size, to show that memory does not grow with the image.
#
# Usage: bench/brenlo_bench.sh [build directory] [runs]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
runs=${2:-5}
brenlo=$build/brenlo/brenlo
python=/usr/bin/python3
[ -x "$brenlo" ] || { echo "no $brenlo: build first" >&2; exit 1; }
command -v /usr/bin/time >/dev/null || { echo "needs /usr/bin/time (package time)" >&2; exit 1; }
command -v medcon >/dev/null || { echo "needs medcon (package medcon)" >&2; exit 1; }

work=$(mktemp -d /tmp/brenlo_bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

make_image() {  # size order output
  "$python" - "$root/acrnema/tools" "$1" "$2" "$3" <<'PY'
import sys
import numpy as np
sys.path.insert(0, sys.argv[1])
import make_acr_samples as acr
size, order, path = int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
elements, _, _ = acr.converter_image("CT", signed=True, rows=size, columns=size, extra=acr.CT_EXTRA)
samples = np.random.default_rng(1).integers(-2048, 2048, size=size * size).astype(np.int16)
pixels = samples.astype("<i2" if order in (1, 2) else ">i2").tobytes()
with open(path, "wb") as f:
    f.write(acr.message(elements, pixels, order))
PY
}

source "$root/bench/measure.sh"

echo "generating images in $work"
for order in 2 0 3; do make_image 4096 "$order" "$work/ct$order.acr"; done
make_image 8192 3 "$work/big3.acr"
ls -l "$work/ct2.acr" | awk '{printf "image: %.1f MiB\n", $5/1048576}'
cat "$work"/*.acr >/dev/null

# medcon does not replace a file it wrote before: each run starts without it.
cat >"$work/medcon_fresh" <<'SH'
#!/bin/sh
rm -f "$2.dcm"
exec medcon -c dicom -f "$1" -o "$2"
SH
chmod +x "$work/medcon_fresh"

printf "%-6s %10s %10s %10s %14s %12s %12s\n" type brenlo_s medcon_s cp_s brenlo/medcon brenlo/cp brenlo_KiB
for order in 2 0 3; do
  read -r b_time b_rss < <(stats_of "$runs" "$brenlo" -i "$work/ct$order.acr" -o "$work/out$order.dcm")
  peer=$order; [ "$order" = 3 ] && peer=2  # medcon cannot read type 3
  read -r m_time _ < <(stats_of "$runs" "$work/medcon_fresh" "$work/ct$peer.acr" "$work/medcon$order")
  read -r c_time _ < <(stats_of "$runs" cp "$work/ct$order.acr" "$work/copy.acr")
  awk -v t="$order" -v b="$b_time" -v m="$m_time" -v c="$c_time" -v r="$b_rss" \
    'BEGIN { printf "%-6s %10.4f %10.4f %10.4f %14.2f %12.2f %12d\n", t, b, m, c, b / m, b / c, r }'
done
read -r _ big_rss < <(stats_of 1 "$brenlo" -i "$work/big3.acr" -o "$work/big.dcm")
echo "peak memory, type 3 at 8192 x 8192 (128 MiB of pixels): $big_rss KiB"
echo "targets: brenlo/medcon at most 0.3 (type 3: 0.6 against medcon on type 2); peak under 32768 KiB"

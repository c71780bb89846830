#!/usr/bin/env bash
# PACS_Acr (the scrivel Tcl extension) on the real 512 x 512 CT of the shared
# data and on a generated ACR-NEMA file of byte-order type 2 with 64 MiB of
# pixel data: open, walk every row, one modify and a save under a new name,
# run by tclsh8.6, against dcmdump reading the same file plus cp of it.
# Prints median wall times of N runs, the ratio (target: at most 2), and the
# peak memory (GNU time) of both sizes, which should differ by less than
# 1 MiB: the pixel bytes are streamed from the file, never held.
#
# Usage: bench/scrivel_acr_bench.sh [build directory] [runs]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
runs=${2:-5}
module=$build/scrivel/libscrivel.so
python=/usr/bin/python3
real_ct=${VELMOR_SAMPLE_DIR:-$root/../shared/data}/acrnema/CT_Implicit_Little_Headless_Retired.dcm
[ -e "$module" ] || { echo "no $module: build first" >&2; exit 1; }
[ -e "$real_ct" ] || { echo "no $real_ct: the shared data are needed" >&2; exit 1; }
for program in tclsh8.6 dcmdump /usr/bin/time; do
  command -v "$program" >/dev/null || { echo "needs $program" >&2; exit 1; }
done
export VELMOR_DEF_PATH=$root/velmor/data

work=$(mktemp -d /tmp/scrivel_acr_bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
source "$root/bench/measure.sh"

# 4096 x 8192 16-bit samples: 64 MiB of pixel data, little endian (type 2).
"$python" - "$root/acrnema/tools" "$work/big.acr" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
import make_acr_samples as acr
rows, columns = 4096, 8192
elements, _, _ = acr.converter_image("CT", rows=rows, columns=columns, extra=acr.CT_EXTRA)
pixels = bytes(range(256)) * (rows * columns * 2 // 256)
with open(sys.argv[2], "wb") as f:
    f.write(acr.message(elements, pixels, 2))
PY
cp "$real_ct" "$work/ct.acr"

cat >"$work/edit.tcl" <<'TCL'
lassign $argv module input output
load $module Scrivel
PACS_Acr open $input
for {set row [PACS_Acr first]} {$row ne ""} {set row [PACS_Acr next]} {}
PACS_Acr modify "0010 0010" "BENCH^MARK"
PACS_Acr save $output
PACS_Acr close
TCL
cat >"$work/peer.sh" <<'SH'
#!/bin/sh
dcmdump -f "$1" >/dev/null && cp "$1" "$2"
SH
chmod +x "$work/peer.sh"
cat "$work"/*.acr >/dev/null

printf "%-8s %10s %10s %12s %14s %12s\n" file MiB PACS_Acr_s peer_s PACS_Acr/peer peak_KiB
declare -A peak
for name in ct big; do
  input=$work/$name.acr
  read -r t_time t_rss < <(stats_of "$runs" tclsh8.6 "$work/edit.tcl" "$module" "$input" "$work/out_$name.acr")
  read -r p_time _ < <(stats_of "$runs" "$work/peer.sh" "$input" "$work/copy_$name.acr")
  peak[$name]=$t_rss
  awk -v n="$name" -v s="$(stat -c %s "$input")" -v t="$t_time" -v p="$p_time" -v r="$t_rss" \
    'BEGIN { printf "%-8s %10.1f %10.4f %12.4f %14.2f %12d\n", n, s / 1048576, t, p, t / p, r }'
done
echo "peak memory, 64 MiB file minus the CT: $((peak[big] - peak[ct])) KiB (target: under 1024)"
echo "target: PACS_Acr/peer at most 2"

#!/bin/bash
# Writing speed and memory of the core library's writer.
#  A 1 GiB multi-frame file (2048 frames of 512 x 512 x 16 bits of random
#  samples, explicit VR little endian) is written as explicit VR big endian
#  (every sample swapped) and as implicit VR little endian (bytes copied),
#  against `cp` of the same file and DCMTK's dcmconv doing the same
#  conversions. The runs of cp and of our two writes take turns, RUNS rounds
#  (default 5), so that the load of a shared machine falls on all of them
#  alike; each prints its best and median wall time, with the input in the
#  page cache, and the ratios against cp of the same rounds. Peak RSS is compared with the same header with 16 MiB of pixels
#  (the writer's blocks are 8 MiB at most, so both runs fill whole blocks).
#
# Usage: bench/write_bench.sh [build directory]   (default: build)
# Needs: a built libvelmor, g++, /usr/bin/python3, dcmconv (dcmtk), /usr/bin/time, bc.
# Scratch space: about 3 GiB in $TMPDIR (default /tmp).
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-$source_dir/build}
library_dir=$build_dir/velmor
runs=${RUNS:-5}
python=/usr/bin/python3
dcmconv=$(command -v dcmconv || true)

[ -e "$library_dir/libvelmor.so" ] || { echo "libvelmor not built in $library_dir" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

g++ -std=c++17 -O2 -I "$source_dir/velmor/include" "$source_dir/bench/write_bench.cpp" \
    -L "$library_dir" -lvelmor -Wl,-rpath,"$library_dir" -o "$work/write_bench"

"$python" - "$work" <<'PY'
import os, struct, sys

work = sys.argv[1]

def element(group, elem, vr, value):
    if len(value) % 2:
        value += b"\0" if vr == "UI" else b" "
    if vr in ("OB", "OW", "SQ", "UN", "UT"):
        return struct.pack("<HH2sHI", group, elem, vr.encode(), 0, len(value)) + value
    return struct.pack("<HH2sH", group, elem, vr.encode(), len(value)) + value

def header(frames):
    us = lambda v: struct.pack("<H", v)
    body = (element(2, 1, "OB", b"\0\1") +
            element(2, 2, "UI", b"1.2.840.10008.5.1.4.1.1.20") +
            element(2, 3, "UI", b"1.2.3.4.5") +
            element(2, 0x10, "UI", b"1.2.840.10008.1.2.1"))
    meta = b"\0" * 128 + b"DICM" + element(2, 0, "UL", struct.pack("<I", len(body))) + body
    return (meta +
            element(0x0008, 0x0016, "UI", b"1.2.840.10008.5.1.4.1.1.20") +
            element(0x0008, 0x0018, "UI", b"1.2.3.4.5") +
            element(0x0008, 0x0060, "CS", b"NM") +
            element(0x0010, 0x0010, "PN", b"Bench^Write") +
            element(0x0028, 0x0002, "US", us(1)) +
            element(0x0028, 0x0004, "CS", b"MONOCHROME2") +
            element(0x0028, 0x0008, "IS", str(frames).encode()) +
            element(0x0028, 0x0010, "US", us(512)) +
            element(0x0028, 0x0011, "US", us(512)) +
            element(0x0028, 0x0100, "US", us(16)) +
            element(0x0028, 0x0101, "US", us(16)) +
            element(0x0028, 0x0102, "US", us(15)) +
            element(0x0028, 0x0103, "US", us(0)))

def multiframe(name, frames):
    pixels = frames * 512 * 512 * 2
    with open(os.path.join(work, name), "wb") as f:
        f.write(header(frames) + struct.pack("<HH2sHI", 0x7FE0, 0x10, b"OW", 0, pixels))
        block = os.urandom(1 << 20)
        for _ in range(pixels >> 20):
            f.write(block)
        f.write(block[:pixels & ((1 << 20) - 1)])

multiframe("one_gib.dcm", 2048)
multiframe("small.dcm", 32)
PY

input=$work/one_gib.dcm
output=$work/out.dcm
cat "$input" >/dev/null  # into the page cache

one_run() {  # wall time of one run; the output is removed after it
    rm -f "$output"
    /usr/bin/time -f '%e' -o "$work/time" "$@" >/dev/null 2>&1
    tail -1 "$work/time"
    rm -f "$output"
}
best_seconds() {  # best wall time of $runs runs
    for _ in $(seq "$runs"); do one_run "$@"; done | sort -n | head -1
}
best() { sort -n "$1" | head -1; }
median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
peak_kib() {
    rm -f "$output"
    /usr/bin/time -f '%M' -o "$work/time" "$@" >/dev/null 2>&1
    tail -1 "$work/time"
    rm -f "$output"
}
ratio() { echo "scale=2; $1 / $2" | bc -l; }

"$work/write_bench" "$input" "$output" 2 || { echo "the writer failed on the 1 GiB file" >&2; exit 1; }

: >"$work/cp.times"; : >"$work/big.times"; : >"$work/implicit.times"
for _ in $(seq "$runs"); do
    one_run cp "$input" "$output" >>"$work/cp.times"
    one_run "$work/write_bench" "$input" "$output" 2 >>"$work/big.times"
    one_run "$work/write_bench" "$input" "$output" 0 >>"$work/implicit.times"
done
t_cp=$(best "$work/cp.times"); m_cp=$(median "$work/cp.times")
t_big=$(best "$work/big.times"); m_big=$(median "$work/big.times")
t_implicit=$(best "$work/implicit.times"); m_implicit=$(median "$work/implicit.times")
echo "== 1 GiB multi-frame file, $runs rounds side by side: best and median"
printf '  cp                                 %6.2f s  %6.2f s\n' "$t_cp" "$m_cp"
printf '  ours, to explicit VR big endian    %6.2f s  %6.2f s  (%s x cp, median %s x cp)\n' \
    "$t_big" "$m_big" "$(ratio "$t_big" "$t_cp")" "$(ratio "$m_big" "$m_cp")"
printf '  ours, to implicit VR little endian %6.2f s  %6.2f s  (%s x cp, median %s x cp)\n' \
    "$t_implicit" "$m_implicit" "$(ratio "$t_implicit" "$t_cp")" "$(ratio "$m_implicit" "$m_cp")"
if [ -n "$dcmconv" ]; then
    t_dcm_big=$(best_seconds "$dcmconv" +tb "$input" "$output")
    t_dcm_implicit=$(best_seconds "$dcmconv" +ti "$input" "$output")
    printf '  dcmconv +tb                        %6.2f s  (ours/dcmconv %s)\n' "$t_dcm_big" "$(ratio "$t_big" "$t_dcm_big")"
    printf '  dcmconv +ti                        %6.2f s  (ours/dcmconv %s)\n' "$t_dcm_implicit" "$(ratio "$t_implicit" "$t_dcm_implicit")"
else
    echo "  dcmconv not found (package dcmtk): no comparison"
fi

rss_gib=$(peak_kib "$work/write_bench" "$input" "$output" 2)
rss_mib=$(peak_kib "$work/write_bench" "$work/small.dcm" "$output" 2)
echo "== peak RSS, to explicit VR big endian"
printf '  1 GiB of pixels %s KiB, 16 MiB of pixels %s KiB (ratio %s)\n' "$rss_gib" "$rss_mib" "$(ratio "$rss_gib" "$rss_mib")"
if [ -n "$dcmconv" ]; then
    printf '  dcmconv +tb on the 1 GiB file: %s KiB\n' "$(peak_kib "$dcmconv" +tb "$input" "$output")"
fi

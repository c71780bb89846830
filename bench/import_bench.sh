#!/bin/bash
# Import speed and memory of the core library's reader.
#  1. A 1 GiB multi-frame file (2048 frames of 512 x 512 x 16 bits; the pixel
#     bytes are a sparse hole, so the file costs no disk space) against the
#     same header with 1 MiB of pixels (2 frames): time and peak RSS of the
#     import, which must be about the same since pixel bytes stay in the file.
#  2. A file of 1,000 elements: whole-process time of our import against
#     DCMTK's dcmdump (output to /dev/null), REPEATS runs each.
#
# Usage: bench/import_bench.sh [build directory]   (default: build)
# Needs: a built libvelmor, g++, /usr/bin/python3, dcmdump (dcmtk), /usr/bin/time.
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-$source_dir/build}
library_dir=$build_dir/velmor
repeats=${REPEATS:-200}
python=/usr/bin/python3
dcmdump=$(command -v dcmdump || true)

[ -e "$library_dir/libvelmor.so" ] || { echo "libvelmor not built in $library_dir" >&2; exit 1; }
[ -n "$dcmdump" ] || { echo "dcmdump not found (package dcmtk)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

g++ -std=c++17 -O2 -I "$source_dir/velmor/include" "$source_dir/bench/import_bench.cpp" \
    -L "$library_dir" -lvelmor -Wl,-rpath,"$library_dir" -o "$work/import_bench"

"$python" - "$work" <<'PY'
import os, struct, sys

work = sys.argv[1]

def element(group, elem, vr, value):
    if len(value) % 2:
        value += b"\0" if vr == "UI" else b" "
    if vr in ("OB", "OW", "SQ", "UN", "UT"):
        return struct.pack("<HH2sHI", group, elem, vr.encode(), 0, len(value)) + value
    return struct.pack("<HH2sH", group, elem, vr.encode(), len(value)) + value

def meta():
    body = (element(2, 1, "OB", b"\0\1") +
            element(2, 2, "UI", b"1.2.840.10008.5.1.4.1.1.20") +
            element(2, 3, "UI", b"1.2.3.4.5") +
            element(2, 0x10, "UI", b"1.2.840.10008.1.2.1"))
    return b"\0" * 128 + b"DICM" + element(2, 0, "UL", struct.pack("<I", len(body))) + body

def header(frames):
    us = lambda v: struct.pack("<H", v)
    return (meta() +
            element(0x0008, 0x0060, "CS", b"NM") +
            element(0x0010, 0x0010, "PN", b"Bench^Import") +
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
        f.truncate(f.tell() + pixels)  # a sparse hole of zero bytes

multiframe("one_gib.dcm", 2048)
multiframe("one_mib.dcm", 2)

# 1,000 elements: private data elements of several VRs, in tag order.
vrs = [("LO", b"a long string"), ("SH", b"short"), ("DS", b"1.5"), ("IS", b"42"),
       ("US", struct.pack("<H", 7)), ("UL", struct.pack("<I", 7)), ("FD", struct.pack("<d", 1.5)),
       ("DA", b"20240101"), ("CS", b"VALUE"), ("UI", b"1.2.3.4")]
body = element(0x0008, 0x0060, "CS", b"OT")
count = 1
for group in range(0x0009, 0x0100, 2):
    body += element(group, 0x0010, "LO", b"BENCH")
    count += 1
    for n in range(0x1000, 0x1040):
        vr, value = vrs[n % len(vrs)]
        body += element(group, n, vr, value)
        count += 1
        if count == 1000:
            break
    if count == 1000:
        break
with open(os.path.join(work, "thousand.dcm"), "wb") as f:
    f.write(meta() + body)
PY

peak_kib() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident/ {print $2}'; }
seconds() {  # total wall seconds of $repeats runs of a command
    local start end
    start=$(date +%s.%N)
    for _ in $(seq "$repeats"); do "$@" >/dev/null 2>&1; done
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}

echo "== 1 GiB multi-frame file against the same header with 1 MiB of pixels ($repeats runs each)"
"$work/import_bench" "$work/one_gib.dcm" || { echo "import of the 1 GiB file failed" >&2; exit 1; }
t_gib=$(seconds "$work/import_bench" "$work/one_gib.dcm")
t_mib=$(seconds "$work/import_bench" "$work/one_mib.dcm")
rss_gib=$(peak_kib "$work/import_bench" "$work/one_gib.dcm")
rss_mib=$(peak_kib "$work/import_bench" "$work/one_mib.dcm")
printf '  time: 1 GiB %.3f s, 1 MiB %.3f s, ratio %.2f\n' "$t_gib" "$t_mib" "$(echo "$t_gib / $t_mib" | bc -l)"
printf '  peak RSS: 1 GiB %s KiB, 1 MiB %s KiB, ratio %.2f\n' "$rss_gib" "$rss_mib" "$(echo "$rss_gib / $rss_mib" | bc -l)"

echo "== 1,000-element file: our import against dcmdump ($repeats runs each)"
t_ours=$(seconds "$work/import_bench" "$work/thousand.dcm")
t_dcmdump=$(seconds "$dcmdump" "$work/thousand.dcm")
printf '  import %.3f s, dcmdump %.3f s, ratio import/dcmdump %.2f (below 1: faster)\n' \
    "$t_ours" "$t_dcmdump" "$(echo "$t_ours / $t_dcmdump" | bc -l)"
printf '  peak RSS: import %s KiB, dcmdump %s KiB\n' \
    "$(peak_kib "$work/import_bench" "$work/thousand.dcm")" "$(peak_kib "$dcmdump" "$work/thousand.dcm")"

#!/bin/bash
# sivrek against DCMTK, in one run on one machine:
# - time: a 4096 x 4096 16-bit frame (noise under a gradient) with a window in
#   the object, to a GIF: "sivrek -i f -o out.gif" against
#   "dcm2pnm +Wi 1 +op f | pamtogif"; median of 5 whole-process runs, and the
#   ratio sivrek / peer (at most 1.0 wanted);
# - peak memory (GNU time %M) of that run, against the frame's bytes plus the
#   picture's plus 16 MiB;
# - peak memory of a directory run over 1,000 small files against one over 10
#   (within 1 MiB wanted);
# - time (median of 5) and stat calls (strace, when installed) of a directory
#   run over 1,000 files that share one Instance Number against one over
#   1,000 files of distinct numbers (ratio near 1.0 wanted).
#
# Usage: bench/sivrek_bench.sh [build directory]   (default: build)
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-$source_dir/build}
sivrek=$build_dir/sivrek/sivrek
python=/usr/bin/python3
runs=5

[ -x "$sivrek" ] || { echo "sivrek not built: $sivrek" >&2; exit 1; }
for program in dcm2pnm pamtogif /usr/bin/time bc; do
    command -v "$program" >/dev/null || { echo "$program not found (packages dcmtk, netpbm, time, bc)" >&2; exit 1; }
done
export VELMOR_DEF_PATH=$source_dir/velmor/data

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$python" - "$work" <<'PY'
import os, struct, sys
import numpy as np

work = sys.argv[1]

def element(group, element, vr, value):
    if len(value) % 2:
        value += b"\0" if vr == "UI" else b" "
    if vr in ("OB", "OW", "SQ", "UN", "UT"):
        return struct.pack("<HH2sHI", group, element, vr.encode(), 0, len(value)) + value
    return struct.pack("<HH2sH", group, element, vr.encode(), len(value)) + value

def image(rows, columns, pixels, number):
    body = (element(2, 1, "OB", b"\0\1") + element(2, 2, "UI", b"1.2.840.10008.5.1.4.1.1.7") +
            element(2, 3, "UI", b"1.2.3.4.%d" % number) + element(2, 0x10, "UI", b"1.2.840.10008.1.2.1"))
    head = b"\0" * 128 + b"DICM" + element(2, 0, "UL", struct.pack("<I", len(body))) + body
    return (head + element(0x0008, 0x0016, "UI", b"1.2.840.10008.5.1.4.1.1.7") +
            element(0x0020, 0x0013, "IS", str(number).encode()) +
            element(0x0028, 0x0002, "US", struct.pack("<H", 1)) +
            element(0x0028, 0x0004, "CS", b"MONOCHROME2") +
            element(0x0028, 0x0010, "US", struct.pack("<H", rows)) +
            element(0x0028, 0x0011, "US", struct.pack("<H", columns)) +
            element(0x0028, 0x0100, "US", struct.pack("<H", 16)) +
            element(0x0028, 0x0101, "US", struct.pack("<H", 12)) +
            element(0x0028, 0x0102, "US", struct.pack("<H", 11)) +
            element(0x0028, 0x0103, "US", struct.pack("<H", 0)) +
            element(0x0028, 0x1050, "DS", b"2048") + element(0x0028, 0x1051, "DS", b"3000") +
            element(0x7FE0, 0x0010, "OW", pixels.astype("<u2").tobytes()))

rng = np.random.default_rng(1)
n = 4096
gradient = np.add.outer(np.arange(n), np.arange(n)) // 2
frame = np.clip(gradient + rng.integers(-40, 41, (n, n)), 0, 4095)
open(os.path.join(work, "large.dcm"), "wb").write(image(n, n, frame, 1))
for count in (10, 1000):
    folder = os.path.join(work, "files%d" % count)
    os.mkdir(folder)
    for k in range(count):
        small = rng.integers(0, 4096, (64, 64))
        open(os.path.join(folder, "f%04d.dcm" % k), "wb").write(image(64, 64, small, k + 1))
folder = os.path.join(work, "shared1000")
os.mkdir(folder)
for k in range(1000):
    small = rng.integers(0, 4096, (64, 64))
    open(os.path.join(folder, "f%04d.dcm" % k), "wb").write(image(64, 64, small, 5))
PY

# The median of $runs whole-process times (seconds) of a command.
median_seconds() {
    local times=()
    for ((i = 0; i < runs; ++i)); do
        local start end
        start=$(date +%s.%N)
        "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
        end=$(date +%s.%N)
        times+=("$(echo "$end - $start" | bc)")
    done
    printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p"
}

# Peak resident memory (KiB) of a command.
peak_kib() {
    /usr/bin/time -f %M -o "$work/time.txt" "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
    tail -1 "$work/time.txt"
}

peer() { dcm2pnm +Wi 1 +op "$work/large.dcm" | pamtogif -quiet > "$work/peer.gif"; }
ours() { "$sivrek" -i"$work/large.dcm" -o"$work/ours.gif"; }

ours >/dev/null 2>&1; peer   # warm the cache for both
ours_s=$(median_seconds ours)
peer_s=$(median_seconds peer)
printf '%-44s %10s %10s %8s\n' "4096 x 4096 x 16-bit frame to GIF" "sivrek s" "peer s" ratio
printf '%-44s %10.3f %10.3f %8.2f\n' "(peer: dcm2pnm +Wi 1 +op | pamtogif)" "$ours_s" "$peer_s" \
    "$(echo "scale=4; $ours_s / $peer_s" | bc)"

frame_kib=$((4096 * 4096 * 2 / 1024))
picture_kib=$((4096 * 4096 / 1024))
budget_kib=$((frame_kib + picture_kib + 16 * 1024))
peak=$(peak_kib "$sivrek" -i"$work/large.dcm" -o"$work/ours.gif")
printf 'peak memory: %d KiB; frame + picture + 16 MiB = %d KiB; ratio %.2f\n' \
    "$peak" "$budget_kib" "$(echo "scale=4; $peak / $budget_kib" | bc)"

mkdir "$work/out10" "$work/out1000"
peak10=$(peak_kib "$sivrek" -I"$work/files10" -O"$work/out10")
peak1000=$(peak_kib "$sivrek" -I"$work/files1000" -O"$work/out1000")
printf 'directory run peak memory: 10 files %d KiB, 1000 files %d KiB, difference %d KiB (1024 allowed)\n' \
    "$peak10" "$peak1000" "$((peak1000 - peak10))"

# A directory run into an empty output folder.
folder_run() { rm -rf "$work/numbered"; mkdir "$work/numbered"; "$sivrek" -I"$1" -O"$work/numbered"; }
distinct_s=$(median_seconds folder_run "$work/files1000")
shared_s=$(median_seconds folder_run "$work/shared1000")
printf '%-44s %10s %10s %8s\n' "1,000 files, directory run" "shared s" "distinct s" ratio
printf '%-44s %10.3f %10.3f %8.2f\n' "(one Instance Number / numbers of their own)" "$shared_s" "$distinct_s" \
    "$(echo "scale=4; $shared_s / $distinct_s" | bc)"
if command -v strace >/dev/null; then
    stat_calls() {
        rm -rf "$work/numbered"; mkdir "$work/numbered"
        strace -f -c -o "$work/strace.txt" -e trace=%%stat "$sivrek" -I"$1" -O"$work/numbered" >/dev/null 2>&1
        awk '$NF == "total" { print $4 }' "$work/strace.txt"
    }
    printf 'stat calls: shared number %d, distinct numbers %d\n' \
        "$(stat_calls "$work/shared1000")" "$(stat_calls "$work/files1000")"
fi

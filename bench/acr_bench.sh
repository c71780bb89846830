#!/bin/bash
# Speed and memory of the ACR-NEMA library's read and save.
#  1. Read of a file with 1 GiB of pixel data (a sparse hole: no disk space)
#     against the same header with 1 MiB: the pixel bytes stay in the file, so
#     time and peak memory must be about the same.
#  2. Save of a file with 256 MiB of pixel data in its own byte order and
#     byte-swapped into big endian, against `cp` of the same file (the save
#     streams the pixel bytes through a small buffer: peak memory stays small).
#
# Usage: bench/acr_bench.sh [build directory]   (default: build)
# Needs: a built libacrnema and libvelmor, g++, /usr/bin/python3, /usr/bin/time.
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-$source_dir/build}
python=/usr/bin/python3
[ -e "$build_dir/acrnema/libacrnema.a" ] || { echo "libacrnema not built in $build_dir" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export VELMOR_DEF_PATH=$source_dir/velmor/data

g++ -std=c++17 -O2 -I "$source_dir/acrnema/include" -I "$source_dir/velmor/include" \
    "$source_dir/bench/acr_bench.cpp" "$build_dir/acrnema/libacrnema.a" \
    -L "$build_dir/velmor" -lvelmor -Wl,-rpath,"$build_dir/velmor" -o "$work/acr_bench"

"$python" - "$work" <<'PY'
import struct, sys, os
work = sys.argv[1]

def element(group, number, payload):
    return struct.pack('<HHI', group, number, len(payload)) + payload

def header(pixel_length):
    groups = {
        0x0008: [element(8, 0x10, b'ACR-NEMA 2.0'), element(8, 0x60, b'CT')],
        0x0010: [element(0x10, 0x10, b'Doe^John')],
        0x0028: [element(0x28, 0x10, struct.pack('<H', 512)),
                 element(0x28, 0x11, struct.pack('<H', 512)),
                 element(0x28, 0x100, struct.pack('<H', 16))],
    }
    out = b''
    for group, items in groups.items():
        data = b''.join(items)
        out += element(group, 0, struct.pack('<I', len(data))) + data
    return out + struct.pack('<HHI', 0x7FE0, 0x10, pixel_length)

for name, size, sparse in (('small.acr', 1 << 20, True), ('huge.acr', 1 << 30, True),
                           ('save.acr', 256 << 20, False)):
    with open(os.path.join(work, name), 'wb') as f:
        f.write(header(size))
        if sparse:
            f.truncate(f.tell() + size)
        else:
            block = bytes(range(256)) * 4096
            for _ in range(size // len(block)):
                f.write(block)
PY

read_ms() { "$work/acr_bench" "$1" | awk '{print $1, $3}'; }
echo "== read (pixel data stays in the file)"
set -- $(read_ms "$work/small.acr"); small_ms=$1 small_kb=$2
set -- $(read_ms "$work/huge.acr"); huge_ms=$1 huge_kb=$2
echo "1 MiB pixels: ${small_ms} ms, ${small_kb} KiB peak; 1 GiB pixels: ${huge_ms} ms, ${huge_kb} KiB peak"
awk -v a="$huge_kb" -v b="$small_kb" 'BEGIN { printf "memory ratio 1 GiB / 1 MiB: %.2f\n", a / b }'

echo "== save of 256 MiB of pixel data against cp"
# cp twice, the second (warm) run counts, as the saves read a warm source too.
for run in 1 2; do
    sync
    start=$(date +%s.%N); cp "$work/save.acr" "$work/copy.acr"; sync; end=$(date +%s.%N)
    cp_ms=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.1f", (e - s) * 1000 }')
    rm -f "$work/copy.acr"
done
for type in 2 0; do
    start=$(date +%s.%N)
    set -- $("$work/acr_bench" "$work/save.acr" "$work/out$type.acr" "$type"); sync
    end=$(date +%s.%N)
    total_ms=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.1f", (e - s) * 1000 }')
    label=$([ "$type" = 2 ] && echo "same order" || echo "swapped to big endian")
    awk -v t="$total_ms" -v c="$cp_ms" -v kb="$3" -v l="$label" \
        'BEGIN { printf "%s: %.1f ms, cp %.1f ms, ratio %.2f, peak %d KiB\n", l, t, c, t / c, kb }'
    rm -f "$work/out$type.acr"
done

#!/bin/bash
# Whole-process time of lorvat against DCMTK's dcmdump on the same files, in
# one run on one machine: a file of 1,000 elements and a 1 GiB multi-frame
# file (512 x 512 x 16-bit frames; the pixel bytes are a sparse hole, so the
# file costs no disk space). Prints the ratio lorvat / dcmdump per file.
#
# Usage: bench/lorvat_bench.sh [build directory]   (default: build)
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-$source_dir/build}
lorvat=$build_dir/lorvat/lorvat
dcmdump=$(command -v dcmdump || true)
python=/usr/bin/python3
repeats=${REPEATS:-20}

[ -x "$lorvat" ] || { echo "lorvat not built: $lorvat" >&2; exit 1; }
[ -n "$dcmdump" ] || { echo "dcmdump not found (package dcmtk)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$python" - "$source_dir/velmor/data/dicom.dic" "$work" <<'PY'
import struct, sys

dictionary, work = sys.argv[1], sys.argv[2]

def element(group, element, vr, value):
    if len(value) % 2:
        value += b"\0" if vr == "UI" else b" "
    if vr in ("OB", "OW", "SQ", "UN", "UT"):
        return struct.pack("<HH2sHI", group, element, vr.encode(), 0, len(value)) + value
    return struct.pack("<HH2sH", group, element, vr.encode(), len(value)) + value

def meta(transfer_syntax):
    body = (element(2, 1, "OB", b"\0\1") +
            element(2, 2, "UI", b"1.2.840.10008.5.1.4.1.1.20") +
            element(2, 3, "UI", b"1.2.3.4.5") +
            element(2, 0x10, "UI", transfer_syntax))
    return b"\0" * 128 + b"DICM" + element(2, 0, "UL", struct.pack("<I", len(body))) + body

values = {"CS": b"VALUE", "DS": b"1.5", "IS": b"42", "LO": b"a long string",
          "SH": b"short", "PN": b"Doe^Jane", "DA": b"20240101", "TM": b"120000",
          "UI": b"1.2.3.4", "US": struct.pack("<H", 7), "UL": struct.pack("<I", 7),
          "FL": struct.pack("<f", 1.5), "FD": struct.pack("<d", 1.5)}
elements = []
for line in open(dictionary, encoding="utf-8"):
    if line.startswith("#"):
        continue
    fields = line.rstrip("\n").split("\t")
    if len(fields) != 6 or "x" in fields[0].lower() or fields[3] == "R":
        continue
    tag = int(fields[0], 16)
    group, elem = tag >> 16, tag & 0xFFFF
    if group <= 2 or group >= 0x7FE0 or elem == 0 or fields[1] not in values:
        continue
    elements.append((group, elem, fields[1]))
    if len(elements) == 1000:
        break
data = b"".join(element(g, e, vr, values[vr]) for g, e, vr in sorted(elements))
with open(work + "/elements1000.dcm", "wb") as out:
    out.write(meta(b"1.2.840.10008.1.2.1") + data)

rows = columns = 512
frames = 2048  # 512 KiB each: 1 GiB of pixel data
pixels = rows * columns * 2 * frames
head = (meta(b"1.2.840.10008.1.2.1") +
        element(0x0008, 0x0016, "UI", b"1.2.840.10008.5.1.4.1.1.20") +
        element(0x0028, 0x0002, "US", struct.pack("<H", 1)) +
        element(0x0028, 0x0004, "CS", b"MONOCHROME2") +
        element(0x0028, 0x0008, "IS", str(frames).encode()) +
        element(0x0028, 0x0010, "US", struct.pack("<H", rows)) +
        element(0x0028, 0x0011, "US", struct.pack("<H", columns)) +
        element(0x0028, 0x0100, "US", struct.pack("<H", 16)) +
        element(0x0028, 0x0101, "US", struct.pack("<H", 16)) +
        element(0x0028, 0x0102, "US", struct.pack("<H", 15)) +
        element(0x0028, 0x0103, "US", struct.pack("<H", 0)) +
        struct.pack("<HH2sHI", 0x7FE0, 0x0010, b"OW", 0, pixels))
with open(work + "/multiframe1GiB.dcm", "wb") as out:
    out.write(head)
    out.truncate(len(head) + pixels)
PY

# Seconds for $repeats runs of a command, output discarded.
seconds() {
    local start end
    start=$(date +%s.%N)
    for ((i = 0; i < repeats; ++i)); do "$@" >/dev/null 2>&1 || true; done
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}

printf '%-22s %12s %12s %8s\n' file "lorvat s" "dcmdump s" ratio
for file in elements1000.dcm multiframe1GiB.dcm; do
    path=$work/$file
    "$lorvat" -i"$path" >/dev/null   # warm the cache for both
    ours=$(seconds "$lorvat" -i"$path")
    theirs=$(seconds "$dcmdump" "$path")
    printf '%-22s %12.3f %12.3f %8.2f\n' "$file" "$ours" "$theirs" \
        "$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.4f", a / b }')"
done
echo "($repeats runs each; ratio below 1 means lorvat is faster)"

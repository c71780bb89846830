#!/bin/bash
# The Tcl extension's PACS_Dicom against DCMTK, side by side in one run,
# medians of five (whole tclsh processes, loading the module included):
#   - open and walk every row of a 1,000-element file and of a 64 MiB NM file
#     (512 frames of 256 x 256 x 16 bits) against dcmdump: target at most 2x;
#   - ten edits and save_as against dcmodify making the same ten edits: at
#     most 1x;
#   - peak memory of the walk over the 64 MiB file against that over a
#     one-frame copy of it: within 2 MiB (the pixels stay in the file);
#   - peak memory of an open and a walk through every row of every item of
#     a 14 MB file holding one sequence of 200,000 items (Referenced Image
#     Sequence, two UIDs an item) against dcmdump listing it: at most 1x.
#
# Usage: bench/scrivel_bench.sh [build directory]   (default: build)
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-$source_dir/build}
library=$build_dir/scrivel/libscrivel.so
python=/usr/bin/python3
tclsh=$(command -v tclsh8.6 || true)
runs=${RUNS:-5}
export VELMOR_DEF_PATH=$source_dir/velmor/data

[ -f "$library" ] || { echo "scrivel not built: $library" >&2; exit 1; }
[ -n "$tclsh" ] || { echo "tclsh8.6 not found (package tcl8.6)" >&2; exit 1; }
for program in dcmdump dcmodify; do
    command -v $program >/dev/null || { echo "$program not found (package dcmtk)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$source_dir/bench/measure.sh"

"$python" - "$work" <<'PY'
import sys
import numpy
from pydicom.datadict import DicomDictionary
from pydicom.dataset import Dataset, FileMetaDataset

work = sys.argv[1]
NM = "1.2.840.10008.5.1.4.1.1.20"

def with_meta(ds):
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = NM
    meta.MediaStorageSOPInstanceUID = "1.2.3.4.5"
    meta.TransferSyntaxUID = "1.2.840.10008.1.2.1"
    ds.file_meta = meta
    ds.is_little_endian, ds.is_implicit_VR = True, False
    return ds

# 1,000 elements of the dictionary's plain VRs, one each.
samples = {"CS": "VALUE", "DS": "1.5", "IS": "42", "LO": "a long string", "SH": "short",
           "PN": "Doe^Jane", "DA": "20240101", "TM": "120000", "UI": "1.2.3.4",
           "US": 7, "UL": 7, "SS": -7, "SL": -7, "FL": 1.5, "FD": 1.5}
ds = with_meta(Dataset())
ds.SOPClassUID = NM
count = 0
for tag, (vr, vm, name, retired, keyword) in sorted(DicomDictionary.items()):
    group = tag >> 16
    if (count == 1000 or retired or group <= 2 or group >= 0x7FE0 or tag & 0xFFFF == 0
            or vr not in samples or tag == 0x00080005):
        continue
    ds.add_new(tag, vr, samples[vr])
    count += 1
ds.save_as(work + "/elements1000.dcm", write_like_original=False)

def nm_file(name, frames):
    ds = with_meta(Dataset())
    ds.SOPClassUID = NM
    ds.SOPInstanceUID = "1.2.3.4.5"
    ds.Modality = "NM"
    ds.PatientName = "Doe^Jane"
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = "MONOCHROME2"
    ds.NumberOfFrames = str(frames)
    ds.Rows = ds.Columns = 256
    ds.BitsAllocated = ds.BitsStored = 16
    ds.HighBit = 15
    ds.PixelRepresentation = 0
    ds.PixelData = numpy.arange(256 * 256 * frames, dtype="<u2").tobytes()
    ds.save_as(work + "/" + name, write_like_original=False)

nm_file("nm64MiB.dcm", 512)
nm_file("nm1frame.dcm", 1)

# 200,000 items of undefined length in one sequence, written byte by byte
# (explicit VR little endian) as pydicom would take minutes.
import struct
def element(group, elem, vr, value):
    if len(value) % 2:
        value += b"\0" if vr == b"UI" else b" "
    return struct.pack("<HH", group, elem) + vr + struct.pack("<H", len(value)) + value
meta = element(2, 2, b"UI", NM.encode()) + element(2, 3, b"UI", b"1.2.3.4.5") + \
    element(2, 0x10, b"UI", b"1.2.840.10008.1.2.1")
meta = struct.pack("<HH", 2, 1) + b"OB\0\0" + struct.pack("<I", 2) + b"\0\1" + meta
parts = [b"\0" * 128, b"DICM", element(2, 0, b"UL", struct.pack("<I", len(meta))), meta,
         element(8, 0x16, b"UI", NM.encode()), element(8, 0x18, b"UI", b"1.2.3.4.5"),
         element(8, 0x60, b"CS", b"NM"), struct.pack("<HH", 8, 0x1140) + b"SQ\0\0" + struct.pack("<I", 0xFFFFFFFF)]
for i in range(200000):
    parts.append(struct.pack("<HHI", 0xFFFE, 0xE000, 0xFFFFFFFF) + element(8, 0x1150, b"UI", NM.encode()) +
                 element(8, 0x1155, b"UI", b"1.2.3.4.5.%d" % i) + struct.pack("<HHI", 0xFFFE, 0xE00D, 0))
parts += [struct.pack("<HHI", 0xFFFE, 0xE0DD, 0), element(0x10, 0x10, b"PN", b"Doe^Jane")]
open(work + "/items200k.dcm", "wb").write(b"".join(parts))
PY

cat > "$work/walk.tcl" <<'TCL'
load [lindex $argv 0] Scrivel
PACS_Dicom open [lindex $argv 1]
set rows 0
for {set n 0} {![catch {PACS_Dicom nextmodul}] || $n == 0} {incr n} {
    if {$n == 0} { PACS_Dicom firstmodul }
    if {[catch {PACS_Dicom firstelem $n}]} continue
    incr rows
    while {[PACS_Dicom nextelem] ne ""} { incr rows }
}
# The last module (P.R.I.V.A.T.E) when it has rows.
if {![catch {PACS_Dicom firstelem $n}]} { while {[PACS_Dicom nextelem] ne ""} {} }
PACS_Dicom close
TCL

# Every row of the module that holds the Referenced Image Sequence, then
# every row of its items; prints the number of rows.
cat > "$work/items.tcl" <<'TCL'
load [lindex $argv 0] Scrivel
PACS_Dicom open [lindex $argv 1]
set shown 0
for {set n 0} {![catch {PACS_Dicom firstelem $n} row]} {incr n} {
    for {set r 0} {$row ne ""} {incr r} {
        incr shown
        if {[lindex $row 0] eq "0008 1140"} { set at [list $n $r] }
        set row [PACS_Dicom nextelem]
    }
}
PACS_Dicom firstelem [lindex $at 0]
PACS_Dicom firstseq [lindex $at 1]
while {![catch {PACS_Dicom nextseq}]} { incr shown }
PACS_Dicom close
puts $shown
TCL

edits='{0010 0010} Roe^Richard {0010 0020} P999 {0010 0030} 19800101 {0010 0040} M {0008 0020} 20250101
       {0008 0030} 093000 {0008 0060} NM {0008 0070} ACME {0020 0010} S9 {0028 0103} 0'
cat > "$work/edit.tcl" <<TCL
load [lindex \$argv 0] Scrivel
PACS_Dicom open [lindex \$argv 1]
foreach {tag value} {$edits} { PACS_Dicom risadd \$tag \$value }
PACS_Dicom save_as [lindex \$argv 2]
PACS_Dicom close
TCL
modify=()
while read -r group element value; do
    modify+=(-i "(${group},${element})=${value}")
done < <("$tclsh" <<TCL
foreach {tag value} {$edits} { puts "[lindex \$tag 0] [lindex \$tag 1] \$value" }
TCL
)

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

printf '%-44s %10s %10s %7s %7s\n' case "scrivel s" "peer s" ratio target
for file in elements1000.dcm nm64MiB.dcm; do
    path=$work/$file
    read -r ours ours_rss < <(stats_of "$runs" "$tclsh" "$work/walk.tcl" "$library" "$path")
    read -r theirs _ < <(stats_of "$runs" dcmdump "$path")
    printf '%-44s %10.4f %10.4f %7s %7s\n' "open and walk $file vs dcmdump" "$ours" "$theirs" \
        "$(ratio "$ours" "$theirs")" "<= 2"
    [ "$file" = nm64MiB.dcm ] && big_rss=$ours_rss
done

for file in elements1000.dcm nm64MiB.dcm; do
    cp "$work/$file" "$work/modified-$file"
    read -r ours _ < <(stats_of "$runs" "$tclsh" "$work/edit.tcl" "$library" "$work/$file" "$work/saved-$file")
    read -r theirs _ < <(stats_of "$runs" dcmodify -nb "${modify[@]}" "$work/modified-$file")
    printf '%-44s %10.4f %10.4f %7s %7s\n' "10 edits, save $file vs dcmodify" "$ours" "$theirs" \
        "$(ratio "$ours" "$theirs")" "<= 1"
done

read -r _ small_rss < <(stats_of "$runs" "$tclsh" "$work/walk.tcl" "$library" "$work/nm1frame.dcm")
printf 'peak memory of the walk: 64 MiB NM file %d KiB, one-frame copy %d KiB, difference %d KiB (target <= 2048)\n' \
    "$big_rss" "$small_rss" "$((big_rss - small_rss))"

read -r _ items_rss < <(stats_of 1 "$tclsh" "$work/items.tcl" "$library" "$work/items200k.dcm")
read -r _ dump_rss < <(stats_of 1 dcmdump "$work/items200k.dcm")
printf 'peak memory, open and walk 200,000 items: scrivel %d KiB, dcmdump %d KiB, ratio %s (target <= 1)\n' \
    "$items_rss" "$dump_rss" "$(ratio "$items_rss" "$dump_rss")"

#!/usr/bin/env bash
# tarvik on a large static NM study (2,048 frames of 128x128 16-bit, 64 MiB of
# pixel data) against copying the same file with cp and against Debian's
# medcon converting it to Interfile. Prints median wall times of N runs, peak memory
# (median of N runs) and the ratios; also peak memory of a study with half the frames, to show
# that memory does not grow with the number of frames.
#
# Usage: bench/tarvik_bench.sh [build directory] [runs]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
runs=${2:-5}
tarvik=$build/tarvik/tarvik
python=/usr/bin/python3
[ -x "$tarvik" ] || { echo "no $tarvik: build first" >&2; exit 1; }
command -v /usr/bin/time >/dev/null || { echo "needs /usr/bin/time (package time)" >&2; exit 1; }

work=$(mktemp -d /tmp/tarvik_bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

make_study() {  # frames output
  "$python" - "$1" "$2" <<'PY'
import sys
import numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian
frames, path = int(sys.argv[1]), sys.argv[2]
meta = FileMetaDataset()
meta.MediaStorageSOPClassUID = "1.2.840.10008.5.1.4.1.1.20"
meta.MediaStorageSOPInstanceUID = "2.25.42"
meta.TransferSyntaxUID = ExplicitVRLittleEndian
ds = Dataset()
ds.file_meta = meta
ds.is_implicit_VR, ds.is_little_endian = False, True
ds.SOPClassUID, ds.SOPInstanceUID = meta.MediaStorageSOPClassUID, meta.MediaStorageSOPInstanceUID
ds.Modality, ds.PatientName, ds.PatientID = "NM", "BENCH^STATIC", "BENCH"
ds.ImageType = ["ORIGINAL", "PRIMARY", "STATIC", "EMISSION"]
ds.SamplesPerPixel, ds.PhotometricInterpretation = 1, "MONOCHROME2"
ds.NumberOfFrames, ds.Rows, ds.Columns = frames, 128, 128
ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 16, 16, 15, 0
ds.NumberOfEnergyWindows, ds.NumberOfDetectors = 1, 1
ds.EnergyWindowVector = [1] * frames
ds.DetectorVector = [1] * frames
rng = np.random.default_rng(1)
ds.PixelData = rng.integers(0, 4096, size=(frames, 128, 128), dtype=np.uint16).tobytes()
ds.save_as(path, write_like_original=False)
PY
}

source "$root/bench/measure.sh"

echo "generating studies in $work"
make_study 2048 "$work/study.dcm"
make_study 1024 "$work/half.dcm"
ls -l "$work/study.dcm" | awk '{printf "study: %.1f MiB\n", $5/1048576}'

# Warm the page cache so every contender reads from memory.
cat "$work/study.dcm" "$work/half.dcm" >/dev/null

read -r t_tarvik m_tarvik < <(stats_of "$runs" "$tarvik" -i "$work/study.dcm" -o "$work/out.hdr")
read -r t_cp m_cp < <(stats_of "$runs" cp "$work/study.dcm" "$work/copy.dcm")
read -r t_half m_half < <(stats_of "$runs" "$tarvik" -i "$work/half.dcm" -o "$work/half.hdr")
have_medcon=0
if command -v medcon >/dev/null; then
  have_medcon=1
  mkdir -p "$work/medcon"
  # medcon refuses to overwrite: each run starts from an empty directory.
  read -r t_medcon m_medcon < <(stats_of "$runs" sh -c \
    'rm -f "$1"/out*; exec medcon -f "$2" -c intf -big -o "$1/out"' sh "$work/medcon" "$work/study.dcm")
fi

ls -l "$work/out.img" | awk '{printf "tarvik image data: %.1f MiB\n", $5/1048576}'
printf '%-28s %10s %14s\n' "" "median (s)" "peak RSS (KiB)"
printf '%-28s %10s %14s\n' "tarvik (2048 frames)" "$t_tarvik" "$m_tarvik"
printf '%-28s %10s %14s\n' "tarvik (1024 frames)" "$t_half" "$m_half"
printf '%-28s %10s %14s\n' "cp of the same file" "$t_cp" "$m_cp"
if [ "$have_medcon" = 1 ]; then
  printf '%-28s %10s %14s\n' "medcon -c intf -big" "$t_medcon" "$m_medcon"
fi
ratio() { awk -v a="$1" -v b="$2" 'BEGIN{ if (b <= 0) b = 0.001; printf "%.2f", a / b }'; }
echo "tarvik / cp time:      $(ratio "$t_tarvik" "$t_cp")   (target: at most 2)"
if [ "$have_medcon" = 1 ]; then
  echo "tarvik / medcon time:  $(ratio "$t_tarvik" "$t_medcon")   (target: below 1)"
fi
echo "peak RSS 2048 / 1024 frames: $(ratio "$m_tarvik" "$m_half")   (target: about 1)"

#!/usr/bin/env bash
# quenby on a large static Interfile study (2,048 images of 128x128 16-bit
# big-endian samples, 64 MiB of image data) against Debian's medcon converting
# the same header to DICOM and against cp of its image data. Prints median wall
# times of N runs, peak memory (largest of N runs) and the ratios; also the
# peak memory of a study with half the images, to show that memory does not
# grow with the number of images.
#
# Usage: bench/quenby_bench.sh [build directory] [runs]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
runs=${2:-5}
quenby=$build/quenby/quenby
python=/usr/bin/python3
[ -x "$quenby" ] || { echo "no $quenby: build first" >&2; exit 1; }
command -v /usr/bin/time >/dev/null || { echo "needs /usr/bin/time (package time)" >&2; exit 1; }

work=$(mktemp -d /tmp/quenby_bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

make_study() {  # images name: <name>.h33 and <name>.i33 in the work folder
  "$python" - "$1" "$work/$2" <<'PY'
import os, sys
import numpy as np
images, base = int(sys.argv[1]), sys.argv[2]
rng = np.random.default_rng(1)
rng.integers(0, 4096, size=(images, 128, 128), dtype=np.uint16).astype(">u2").tofile(base + ".i33")
header = f"""!INTERFILE :=
!imaging modality := nucmed
!version of keys := 3.3
!GENERAL DATA :=
!data offset in bytes := 0
!name of data file := {os.path.basename(base)}.i33
patient name := BENCH
!patient ID := BENCH
!GENERAL IMAGE DATA :=
!type of data := Static
!total number of images := {images}
imagedata byte order := BIGENDIAN
number of energy windows := 1
!STATIC STUDY (General) :=
number of images/energy window := {images}
!Static Study (each frame) :=
!image number := 1
!matrix size [1] := 128
!matrix size [2] := 128
!number format := unsigned integer
!number of bytes per pixel := 2
scaling factor (mm/pixel) [1] := 4.0
scaling factor (mm/pixel) [2] := 4.0
image duration (sec) := 10
!END OF INTERFILE :=
"""
open(base + ".h33", "w").write(header)
PY
}

source "$root/bench/measure.sh"

echo "generating studies in $work"
make_study 2048 study
make_study 1024 half
ls -l "$work/study.i33" | awk '{printf "image data: %.1f MiB\n", $5/1048576}'
cat "$work/study.i33" "$work/half.i33" >/dev/null  # every contender reads from the page cache

read -r t_quenby m_quenby < <(stats_of "$runs" "$quenby" -i"$work/study.h33" -o"$work/out.dcm")
read -r t_half m_half < <(stats_of "$runs" "$quenby" -i"$work/half.h33" -o"$work/half.dcm")
read -r t_cp m_cp < <(stats_of "$runs" cp "$work/study.i33" "$work/copy.i33")
have_medcon=0
if command -v medcon >/dev/null; then
  have_medcon=1
  mkdir -p "$work/medcon"
  # medcon refuses to overwrite: each run starts from an empty directory.
  read -r t_medcon m_medcon < <(stats_of "$runs" sh -c \
    'rm -f "$1"/out*; exec medcon -f "$2" -c dicom -o "$1/out"' sh "$work/medcon" "$work/study.h33")
fi

ls -l "$work/out.dcm" | awk '{printf "quenby output: %.1f MiB\n", $5/1048576}'
printf '%-28s %10s %14s\n' "" "median (s)" "peak RSS (KiB)"
printf '%-28s %10s %14s\n' "quenby (2048 images)" "$t_quenby" "$m_quenby"
printf '%-28s %10s %14s\n' "quenby (1024 images)" "$t_half" "$m_half"
printf '%-28s %10s %14s\n' "cp of the image data" "$t_cp" "$m_cp"
if [ "$have_medcon" = 1 ]; then
  printf '%-28s %10s %14s\n' "medcon -c dicom" "$t_medcon" "$m_medcon"
fi
ratio() { awk -v a="$1" -v b="$2" 'BEGIN{ if (b <= 0) b = 0.001; printf "%.2f", a / b }'; }
echo "quenby / cp time:      $(ratio "$t_quenby" "$t_cp")"
if [ "$have_medcon" = 1 ]; then
  echo "quenby / medcon time:  $(ratio "$t_quenby" "$t_medcon")   (target: at most 0.25)"
fi
echo "peak RSS 2048 images:  $((m_quenby / 1024)) MiB   (target: under 32 MiB)"
echo "peak RSS 2048 - 1024 images: $(( (m_quenby - m_half) )) KiB   (target: within 1024 KiB)"

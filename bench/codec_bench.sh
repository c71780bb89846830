#!/bin/bash
# The codec plug-ins against their peers, in one run on one machine, on a
# generated study of 100 frames of 512 x 512 12-bit samples (50 MiB; a
# gradient with noise and flat areas) and the same study cut to 10 frames:
# - fenlow coding (codec_convert code .70) against "dcmcjpeg +e1" (at most
#   1.5x its time wanted), decoding its own file against dcmdjpeg on the same
#   file (at most 2x), and the coded size against DCMTK's (within 1 %);
# - mirtle coding against "gzip -5" of the same pixel bytes, decoding against
#   "gzip -dc" (at most 1.2x each), and the size against gzip's (within 1 %);
# - the peak resident memory of every run on 100 frames and on 10 frames:
#   the difference should stay within the input's size;
# - jpegls2e's peak memory on one smooth 4096 x 4096 16-bit frame against
#   that of "dcmcjpeg +e1" on the same frame (at most its peak).
# Times are the median of RUNS whole-process runs (default 3), with the
# input in the page cache.
#
# Usage: bench/codec_bench.sh [build directory]   (default: build)
# Needs: a built tree (codec_convert, the plug-ins and their programs),
# dcmcjpeg and dcmdjpeg (dcmtk), gzip, /usr/bin/python3 with numpy,
# /usr/bin/time, bc.
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-$source_dir/build}
convert=$build_dir/codec_protocol/codec_convert
runs=${RUNS:-3}
python=/usr/bin/python3

[ -x "$convert" ] || { echo "codec_convert not built: $convert" >&2; exit 1; }
for program in dcmcjpeg dcmdjpeg gzip /usr/bin/time bc; do
    command -v "$program" >/dev/null || { echo "$program not found (packages dcmtk, gzip, time, bc)" >&2; exit 1; }
done
export VELMOR_DEF_PATH=$source_dir/velmor/data

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$python" - "$work" <<'PY'
import os, struct, sys
import numpy as np

work = sys.argv[1]

def element(group, elem, vr, value):
    if len(value) % 2:
        value += b"\0" if vr == "UI" else b" "
    if vr in ("OB", "OW", "SQ", "UN", "UT"):
        return struct.pack("<HH2sHI", group, elem, vr.encode(), 0, len(value)) + value
    return struct.pack("<HH2sH", group, elem, vr.encode(), len(value)) + value

def study(frames, pixels, size=512, bits=12):
    us = lambda v: struct.pack("<H", v)
    body = (element(2, 1, "OB", b"\0\1") + element(2, 2, "UI", b"1.2.840.10008.5.1.4.1.1.7") +
            element(2, 3, "UI", b"1.2.3.4.5") + element(2, 0x10, "UI", b"1.2.840.10008.1.2.1"))
    meta = b"\0" * 128 + b"DICM" + element(2, 0, "UL", struct.pack("<I", len(body))) + body
    return (meta + element(0x0008, 0x0016, "UI", b"1.2.840.10008.5.1.4.1.1.7") +
            element(0x0008, 0x0018, "UI", b"1.2.3.4.5") + element(0x0008, 0x0060, "CS", b"OT") +
            element(0x0010, 0x0010, "PN", b"Bench^Codec") +
            element(0x0028, 0x0002, "US", us(1)) + element(0x0028, 0x0004, "CS", b"MONOCHROME2") +
            element(0x0028, 0x0008, "IS", str(frames).encode()) +
            element(0x0028, 0x0010, "US", us(size)) + element(0x0028, 0x0011, "US", us(size)) +
            element(0x0028, 0x0100, "US", us(16)) + element(0x0028, 0x0101, "US", us(bits)) +
            element(0x0028, 0x0102, "US", us(bits - 1)) + element(0x0028, 0x0103, "US", us(0)) +
            element(0x7FE0, 0x0010, "OW", pixels))

rng = np.random.default_rng(7)
y, x = np.mgrid[0:512, 0:512]
frames = []
for n in range(100):
    body = 1500 + 900 * np.exp(-((x - 256 - n) ** 2 + (y - 256) ** 2) / 20000.0)
    frame = body + rng.normal(0, 25, (512, 512))
    frame[:, :64] = 0  # the flat border outside the field of view
    frames.append(np.clip(frame, 0, 4095).astype("<u2"))
pixels = np.stack(frames).tobytes()
for count in (100, 10):
    part = pixels[: count * 512 * 512 * 2]
    open(os.path.join(work, "study%d.dcm" % count), "wb").write(study(count, part))
    open(os.path.join(work, "pixels%d.raw" % count), "wb").write(part)

# One large smooth frame: a broad bright area on a gentle ramp, no noise.
y, x = np.mgrid[0:4096, 0:4096].astype(np.float64)
smooth = 8000 + 20000 * np.exp(-((x - 2048) ** 2 + (y - 2048) ** 2) / 2.0e6) + 3000 * x / 4096
smooth = np.clip(smooth, 0, 65535).astype("<u2").tobytes()
open(os.path.join(work, "smooth.dcm"), "wb").write(study(1, smooth, size=4096, bits=16))
open(os.path.join(work, "smooth.pgm"), "wb").write(b"P5\n4096 4096\n65535\n" + smooth)
PY

source "$source_dir/bench/measure.sh"

# The median time (s) of $runs runs of a command, and its peak memory (KiB) in one run.
median_seconds() {
    local stats
    stats=$(stats_of "$runs" "$@") || { echo "failed: $*" >&2; exit 1; }
    echo "${stats% *}"
}
peak_kib() {
    local stats
    stats=$(stats_of 1 "$@") || { echo "failed: $*" >&2; exit 1; }
    echo "${stats#* }"
}

ratio() { echo "scale=3; $1 / $2" | bc; }
size() { stat -c %s "$1"; }

# The commands of each step on the study of $1 frames.
commands_for() {
    local n=$1
    fenlow_code=("$convert" code 1.2.840.10008.1.2.4.70 "$work/study$n.dcm" "$work/ours$n.70.dcm")
    dcmtk_code=(dcmcjpeg +e1 "$work/study$n.dcm" "$work/dcmtk$n.70.dcm")
    fenlow_decode=("$convert" decode "$work/ours$n.70.dcm" "$work/back$n.dcm")
    dcmtk_decode=(dcmdjpeg "$work/ours$n.70.dcm" "$work/dcmtk_back$n.dcm")
    mirtle_code=("$convert" code 6.6.6.6.6.6.6.6.6.1 "$work/study$n.dcm" "$work/ours$n.gz.dcm")
    gzip_code=(sh -c 'exec gzip -5 -c "$1" > "$2"' sh "$work/pixels$n.raw" "$work/pixels$n.gz")
    mirtle_decode=("$convert" decode "$work/ours$n.gz.dcm" "$work/gzback$n.dcm")
    gzip_decode=(sh -c 'exec gzip -dc "$1" > "$2"' sh "$work/pixels$n.gz" "$work/gzback$n.raw")
}

declare -n command
for n in 100 10; do   # outputs for the decoders; warm caches
    commands_for $n
    for command in fenlow_code dcmtk_code mirtle_code gzip_code; do "${command[@]}"; done
done
commands_for 100
printf '%-34s %10s %10s %8s %s\n' "100 frames 512 x 512 x 12 bits" "ours s" "peer s" ratio wanted
line() {
    local label=$1 wanted=$4 a b
    local -n ours=$2 peer=$3
    a=$(median_seconds "${ours[@]}"); b=$(median_seconds "${peer[@]}")
    printf '%-34s %10.3f %10.3f %8.2f %s\n' "$label" "$a" "$b" "$(ratio "$a" "$b")" "$wanted"
}
line "fenlow code / dcmcjpeg +e1" fenlow_code dcmtk_code "<= 1.5"
line "fenlow decode / dcmdjpeg" fenlow_decode dcmtk_decode "<= 2"
line "mirtle code / gzip -5" mirtle_code gzip_code "<= 1.2"
line "mirtle decode / gzip -dc" mirtle_decode gzip_decode "<= 1.2"

printf '%-34s %10s %10s %8s\n' "coded size" "ours B" "peer B" ratio
ours_70=$(size "$work/ours100.70.dcm"); dcmtk_70=$(size "$work/dcmtk100.70.dcm")
printf '%-34s %10d %10d %8.4f %s\n' "fenlow / dcmcjpeg +e1 (file)" "$ours_70" "$dcmtk_70" "$(ratio "$ours_70" "$dcmtk_70")" "<= 1.01"
ours_gz=$(size "$work/ours100.gz.dcm"); peer_gz=$(size "$work/pixels100.gz")
printf '%-34s %10d %10d %8.4f %s\n' "mirtle / gzip -5 (file)" "$ours_gz" "$peer_gz" "$(ratio "$ours_gz" "$peer_gz")" "<= 1.01"

input_kib=$(($(size "$work/pixels100.raw") / 1024))
printf '%-34s %10s %10s %10s %s\n' "peak memory (KiB)" "100 frames" "10 frames" difference "wanted <= $input_kib"
for command in fenlow_code fenlow_decode mirtle_code mirtle_decode; do
    commands_for 100; p100=$(peak_kib "${command[@]}")
    commands_for 10; p10=$(peak_kib "${command[@]}")
    step=${!command}
    printf '%-34s %10d %10d %10d\n' "${step/_/ }" "$p100" "$p10" "$((p100 - p10))"
done

jpegls2e_code=("$build_dir/plugins/jpegls2e" -i"$work/smooth.pgm" -o"$work/smooth.jpg")
dcmtk_smooth_code=(dcmcjpeg +e1 "$work/smooth.dcm" "$work/smooth.70.dcm")
ours=$(peak_kib "${jpegls2e_code[@]}"); peer=$(peak_kib "${dcmtk_smooth_code[@]}")
printf '%-34s %10s %10s %8s\n' "4096 x 4096 x 16 bits, smooth" "ours KiB" "peer KiB" ratio
printf '%-34s %10d %10d %8.2f %s\n' "jpegls2e / dcmcjpeg +e1 (peak)" "$ours" "$peer" "$(ratio "$ours" "$peer")" "<= 1"

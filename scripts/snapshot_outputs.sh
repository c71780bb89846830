#!/usr/bin/env bash
# Runs tarvik and lorvat over every sample file and every committed or
# generated fixture, and keeps what they wrote (header, image data, listing,
# exit status) in one folder per input. Two snapshots taken before and after a
# change are compared with `diff -r`: a change that should not touch the
# outputs must leave no difference.
#
# Usage: scripts/snapshot_outputs.sh <build directory> <snapshot directory>
# The standard error streams are kept apart (stderr/), since a change may add
# diagnostics without changing an output.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?build directory}" && pwd)
out=${2:?snapshot directory}
samples=${VELMOR_SAMPLE_DIR:-$(sed -n 's/^VELMOR_SAMPLE_DIR:PATH=//p' "$build/CMakeCache.txt" 2>/dev/null)}
tarvik=$build/tarvik/tarvik
lorvat=$build/lorvat/lorvat
for program in "$tarvik" "$lorvat"; do
  [ -x "$program" ] || { echo "no $program: build first" >&2; exit 1; }
done
[ -d "$samples" ] || echo "no sample folder $samples: fixtures only" >&2

mkdir -p "$out/stderr"
work=$(mktemp -d /tmp/snapshot_outputs.XXXXXX)
trap 'rm -rf "$work"' EXIT

inputs() {
  [ -d "$samples" ] && find "$samples" -type f ! -name '*.md'
  find "$root/samples" "$root"/*/fuzz/corpus "$root"/*/tests/data "$build/tarvik/fixtures" \
    -type f 2>/dev/null
  # Debian's pydicom ships real files of many makers.
  find /usr/lib/python3/dist-packages/pydicom/data/test_files -maxdepth 1 -type f \
    -name '*.dcm' 2>/dev/null
}

count=0
while IFS= read -r input; do
  name=$(printf '%s' "${input#"$root"/}" | sed "s|^$samples/|samples/|; s|^/usr/.*/test_files/|pydicom/|; s|/|_|g")
  mkdir -p "$out/$name"
  status=0
  (cd "$work" && "$tarvik" -i "$input" -o "$work/study.hdr") >/dev/null \
    2>"$out/stderr/$name.tarvik" || status=$?
  echo "$status" > "$out/$name/tarvik.status"
  for file in study.hdr study.img; do
    [ -e "$work/$file" ] && mv "$work/$file" "$out/$name/$file"
  done
  status=0
  "$lorvat" -i "$input" -o "$out/$name/listing.txt" >/dev/null \
    2>"$out/stderr/$name.lorvat" || status=$?
  echo "$status" > "$out/$name/lorvat.status"
  count=$((count + 1))
done < <(inputs | sort)
echo "$count inputs into $out"

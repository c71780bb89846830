#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build for a bounded time, all at once,
# seeded from <folder>/fuzz/corpus/<name> (or <folder>/fuzz/corpus). Fails on
# any finding.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?fuzz build directory}" && pwd)
seconds=${2:-60}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

run_target() {
  local source=$1 name binary seeds dir
  name=$(basename "$source" .cpp)
  dir="$work/$name"
  mkdir -p "$dir/new"
  binary=$(find "$build" -type f -name "$name" -perm -u+x | head -n 1)
  if [ -z "$binary" ]; then echo "$name was not built" >"$dir/log.txt"; return 1; fi
  seeds="$(dirname "$source")/corpus/${name%_fuzz}"
  [ -d "$seeds" ] || seeds="$(dirname "$source")/corpus"
  local args=("$dir/new")
  [ -d "$seeds" ] && args+=("$seeds")
  (cd "$dir" && "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
     -print_final_stats=1 "${args[@]}" >"$dir/log.txt" 2>&1)
}

mapfile -t sources < <(find "$root" -path "$root/build*" -prune -o -path '*/fuzz/*_fuzz.cpp' -print | sort)
pids=()
for source in "${sources[@]}"; do
  run_target "$source" &
  pids+=($!)
done
status=0
for i in "${!sources[@]}"; do
  name=$(basename "${sources[$i]}" .cpp)
  if wait "${pids[$i]}"; then
    echo "fuzz: $name ran ${seconds}s clean ($(grep -oE 'stat::number_of_executed_units: *[0-9]+' "$work/$name/log.txt" | grep -oE '[0-9]+$' || echo '?') inputs)"
  else
    echo "fuzz: $name FAILED"
    tail -n 60 "$work/$name/log.txt"
    status=1
  fi
done
exit $status

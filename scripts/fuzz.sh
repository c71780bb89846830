#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build for a bounded time, seeded from
# <folder>/fuzz/corpus/<name> (or <folder>/fuzz/corpus). Fails on any finding.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?fuzz build directory}
seconds=${2:-60}
status=0
while IFS= read -r source; do
  name=$(basename "$source" .cpp)
  binary=$(find "$build" -type f -name "$name" -perm -u+x | head -n 1)
  if [ -z "$binary" ]; then echo "fuzz: $name was not built"; status=1; continue; fi
  seeds="$(dirname "$source")/corpus/${name%_fuzz}"
  [ -d "$seeds" ] || seeds="$(dirname "$source")/corpus"
  work=$(mktemp -d)
  args=("$work")
  [ -d "$seeds" ] && args+=("$seeds")
  echo "fuzz: $name for ${seconds}s"
  if ! (cd "$work" && "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 "${args[@]}" >"$work/log.txt" 2>&1); then
    tail -n 60 "$work/log.txt"
    status=1
  else
    grep -E "stat::number_of_executed_units|Done" "$work/log.txt" | tail -n 2
  fi
  rm -rf "$work"
done < <(find "$root" -path "$root/build*" -prune -o -path '*/fuzz/*_fuzz.cpp' -print | sort)
exit $status

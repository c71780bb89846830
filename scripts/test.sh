#!/usr/bin/env bash
# The whole test suite: installs what it needs, builds, runs every test (and
# those that read the sample folder once more without it); then every test
# under AddressSanitizer and UndefinedBehaviorSanitizer; then each fuzz target
# for a bounded time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
fuzz_seconds=${VELMOR_FUZZ_SECONDS:-60}

bash "$root/scripts/install-deps.sh"

echo "== build and test"
bash "$root/scripts/build.sh" "$root/build"
(cd "$root/build" && ctest -j"$jobs" --output-on-failure --timeout 900)

# A clone with nothing beside it has no sample folder: the tests that read it
# must pass or skip there too. They run once more, from the same build, with
# the folder pointing nowhere.
echo "== tests that read the sample folder, run without it"
missing=$(mktemp -u /tmp/velmor-no-samples.XXXXXX)
sample_tests=$(cd "$root/build" && ctest -N -L samples | sed -n 's/^Total Tests: //p')
if [ "${sample_tests:-0}" -eq 0 ]; then
  echo "no test carries the label samples: the check would prove nothing" >&2
  exit 1
fi
echo "$sample_tests tests, VELMOR_SAMPLE_DIR=$missing"
(cd "$root/build" && VELMOR_SAMPLE_DIR=$missing ctest -L samples -j"$jobs" --output-on-failure --timeout 900)

echo "== build and test under AddressSanitizer and UndefinedBehaviorSanitizer"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
bash "$root/scripts/build.sh" "$root/build-asan" -DVELMOR_SANITIZE=ON
(cd "$root/build-asan" && ctest -j"$jobs" --output-on-failure --timeout 1800)

echo "== fuzz for ${fuzz_seconds}s per target"
CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELMOR_FUZZ=ON -DVELMOR_SANITIZE=ON >/dev/null
# Only the fuzz targets (and what they link) are built with clang.
mapfile -t fuzz_targets < <(cmake --build "$root/build-fuzz" --target help | grep -oE '[A-Za-z0-9_]+_fuzz' | sort -u)
if ((${#fuzz_targets[@]})); then
  cmake --build "$root/build-fuzz" -j"$jobs" --target "${fuzz_targets[@]}"
fi
bash "$root/scripts/fuzz.sh" "$root/build-fuzz" "$fuzz_seconds"

#!/usr/bin/env bash
# Runs every libFuzzer program of a fuzz build for a fixed time each, starting from its
# seeds in fuzz/corpus/NAME; inputs it finds go to BUILD/corpus/NAME, and an input that
# crashes, leaks or hangs is saved under BUILD/artifacts/ and fails the run.
# Usage: scripts/run-fuzzers.sh BUILD SECONDS_PER_TARGET
set -euo pipefail
build=${1:?build folder}
seconds=${2:?seconds per target}
root="$(cd "$(dirname "$0")/.." && pwd)"
mkdir -p "$build/artifacts"
found=0
for target in $(find "$build/fuzz" -maxdepth 1 -type f -executable -name 'fuzz_*' | sort); do
  name=$(basename "$target")
  seeds="$root/fuzz/corpus/${name#fuzz_}"
  work="$build/corpus/${name#fuzz_}"
  mkdir -p "$work"
  found=$((found + 1))
  echo "== $name (${seconds}s)"
  # -timeout: one input taking longer is a hang; -rss_limit_mb: one that eats memory.
  "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$name-" "$work" $([ -d "$seeds" ] && echo "$seeds") 2>"$build/$name.log" ||
    { grep -E -A12 "^==[0-9]+==ERROR|^SUMMARY|Test unit written" "$build/$name.log" | head -n 40; echo "$name failed: see $build/artifacts/"; exit 1; }
  grep -E '^stat::(number_of_executed_units|new_units_added)|^#[0-9]+.*DONE' "$build/$name.log" || true
done
[ "$found" -gt 0 ] || { echo "no fuzz targets in $build/fuzz"; exit 1; }

#!/usr/bin/env bash
# Runs every benchmark program of a build once and keeps what each measured as JSON, beside a
# description of the machine, for scripts/performance-doc.py.
#   scripts/run-benchmarks.sh BUILD_DIR RESULTS_DIR [PROGRAM...]
# With programs named (bench_core ...) only those run; the others' results are left as they
# are. A program that fails is noted and the run goes on; the exit code says whether any did.
set -uo pipefail
build=${1:?build folder}
results=${2:?results folder}
shift 2
mkdir -p "$results"
export IRONCOG_LOOPBACK_ONLY=1

if [ $# -gt 0 ]; then
  programs=()
  for name in "$@"; do
    found=$(find "$build/bench" -type f -executable -name "$name" | head -n 1)
    [ -n "$found" ] || { echo "no benchmark program $name in $build/bench" >&2; exit 2; }
    programs+=("$found")
  done
else
  mapfile -t programs < <(find "$build/bench" -type f -executable -name 'bench_*' | sort)
  # A whole run replaces every result: nothing of an earlier day stays in the document.
  rm -f "$results"/bench_*.json "$results"/bench_*.failed "$results"/bench_*.run
fi

# The machine as the document shows it on top, written by a whole run only: a program run alone
# later keeps the whole run's header and is marked in its section (its .run file names its run).
run_id=$(date -u +%Y-%m-%dT%H:%M:%SZ)
if [ $# -eq 0 ] || [ ! -f "$results/machine.json" ]; then
python3 - "$results/machine.json" "$run_id" "$([ $# -eq 0 ] && echo whole || echo alone)" <<'PY'
import json, os, platform, subprocess, sys, time
def first(path, key):
    try:
        for line in open(path):
            if line.startswith(key):
                return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return "unknown"
def os_name():
    try:
        for line in open("/etc/os-release"):
            if line.startswith("PRETTY_NAME="):
                return line.split("=", 1)[1].strip().strip('"')
    except OSError:
        pass
    return platform.system()
def compiler():
    try:
        return subprocess.run(["c++", "--version"], capture_output=True, text=True).stdout.splitlines()[0]
    except Exception:
        return "unknown"
def commit():
    try:
        return subprocess.run(["git", "rev-parse", "--short", "HEAD"], capture_output=True, text=True).stdout.strip()
    except Exception:
        return "unknown"
memory_kb = first("/proc/meminfo", "MemTotal").split()[0] if first("/proc/meminfo", "MemTotal") != "unknown" else "0"
json.dump({
    "cpu": first("/proc/cpuinfo", "model name"),
    "cores": len(os.sched_getaffinity(0)),
    "memory_gb": round(int(memory_kb) / 1024 / 1024, 1),
    "os": os_name(),
    "compiler": compiler(),
    "commit": commit(),
    "started": time.strftime("%Y-%m-%d %H:%M %Z"),
    "load_average": [round(x, 2) for x in os.getloadavg()],
    "run": sys.argv[2],
    "whole": sys.argv[3] == "whole",
}, open(sys.argv[1], "w"), indent=1)
PY
fi

failed=0
for program in "${programs[@]}"; do
  name=$(basename "$program")
  echo "== $name"
  rm -f "$results/$name.failed"
  echo "$run_id" > "$results/$name.run"
  # The rendering benchmarks draw in a window: a virtual display with Mesa where there is none.
  if ! "$(dirname "$0")/with-display.sh" "$program" --benchmark_min_time=0.2 --benchmark_out="$results/$name.json" --benchmark_out_format=json; then
    echo "$name failed" >&2
    touch "$results/$name.failed"
    failed=1
  fi
done
exit $failed

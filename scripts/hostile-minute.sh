#!/usr/bin/env bash
# The hostile client's full minute (the suite runs it for 5 s): every bad call it can make
# against a match server, for 60 s, with the same checks. Needs a build with the tests.
# Usage: scripts/hostile-minute.sh [BUILD] [SECONDS]
set -euo pipefail
build=${1:-build}
export IRONCOG_LOOPBACK_ONLY=1
export IRONCOG_HOSTILE_SECONDS=${2:-60}
exec "$build/tests/faults/fault_tests" --gtest_filter='HostileClientTest.*'

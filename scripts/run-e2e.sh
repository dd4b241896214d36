#!/usr/bin/env bash
# Runs one end-to-end console script against the game, headless, on a fresh profile.
# A script may declare the exit code it expects with a line "# expect-exit: N" (default 0)
# and extra command-line options with "# options: ...". A script that names no --seed runs on
# seed 1: on the virtual clock its run is then the same every time, whatever the load.
set -uo pipefail
binary=$1
script=$2
expected=$(sed -n 's/^# expect-exit: *\([0-9]*\).*/\1/p' "$script" | head -n1)
options=$(sed -n 's/^# options: *//p' "$script" | head -n1)
case " $options " in *" --seed "*) ;; *) options="--seed 1 $options" ;; esac
# The game may send to loopback addresses only.
export IRONCOG_LOOPBACK_ONLY=1
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
# shellcheck disable=SC2086
"$binary" --headless --profile "$profile" $options --exec "$script"
rc=$?
if [ "$rc" -ne "${expected:-0}" ]; then
  echo "$script: exit code $rc, expected ${expected:-0}" >&2
  exit 1
fi

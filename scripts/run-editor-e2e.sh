#!/usr/bin/env bash
# The level editor end to end: a script makes a new level in the editor and saves it into a
# copy of the assets (the level joins the build list), then another script plays the saved
# level in the game. Both headless, on a fresh profile; the copy is removed afterwards.
set -uo pipefail
binary=$1
edit_script=$2
play_script=$3
level=${4:-Test-Level}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$(dirname "$0")/../assets" "$work/assets"
mkdir "$work/profile"
export IRONCOG_ASSETS="$work/assets"
export IRONCOG_LOOPBACK_ONLY=1
if ! "$binary" --headless --profile "$work/profile" --seed 2 --edit "$level" --exec "$edit_script"; then
  echo "$edit_script: the editor script failed" >&2
  exit 1
fi
if ! grep -q "\"$level\"" "$work/assets/build_list.json"; then
  echo "the saved level is not on the build list" >&2
  exit 1
fi
if ! "$binary" --headless --profile "$work/profile" --seed 2 --exec "$play_script"; then
  echo "$play_script: the saved level did not play through" >&2
  exit 1
fi

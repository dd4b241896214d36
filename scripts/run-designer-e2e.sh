#!/usr/bin/env bash
# The level editor worked as a designer works it, in a real window: designer_edit.txt builds
# a new level with the palette, the form and the handles (pointer and keys only), plays it
# from the editor to its end pad and saves it into a copy of the assets; designer_play.txt
# then starts the game, chooses the level from the level select, finishes it and checks
# its record. Run it under a display (scripts/with-display.sh). Pictures go to SHOTS (a
# temporary folder unless given; scripts/gallery-editor.sh keeps them in docs/gallery).
# Usage: run-designer-e2e.sh BINARY EDIT_SCRIPT PLAY_SCRIPT [SHOTS]
set -uo pipefail
binary=$1
edit_script=$2
play_script=$3
shots=${4:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Without a folder for the pictures the run is the suite's: the scripts' picture-only tail stays out.
cut=()
if [ -z "$shots" ]; then shots="$work/shots"; cut=(-e '/^# pictures only/,$d'); fi
mkdir -p "$shots" "$work/profile"
cp -r "$(dirname "$0")/../assets" "$work/assets"
export IRONCOG_ASSETS="$work/assets"
export IRONCOG_LOOPBACK_ONLY=1
# Under the sanitizers the display's own libraries (D-Bus, Mesa) keep some memory to the end of
# the process; this windowed run leaves leak checks to the headless tests of the same code.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
# The scripts name their pictures SHOTS/...
sed -e "s|SHOTS/|$shots/|g" "${cut[@]}" "$edit_script" > "$work/edit.txt"
sed -e "s|SHOTS/|$shots/|g" "${cut[@]}" "$play_script" > "$work/play.txt"
window=(--windowed --resolution 1280x720 --profile "$work/profile" --seed 3)
SECONDS=0
if ! timeout 150 "$binary" "${window[@]}" --edit "Highlands" --exec "$work/edit.txt"; then
  echo "$edit_script: the designer's session failed" >&2
  exit 1
fi
if ! grep -q '"Highlands"' "$work/assets/build_list.json" || ! grep -q "Highland Run" "$work/assets/custom_levels.txt"; then
  echo "the saved level is not on the build list and the custom levels' list" >&2
  exit 1
fi
echo "the designer's session took ${SECONDS} s" >&2
SECONDS=0
if ! timeout 150 "$binary" "${window[@]}" --exec "$work/play.txt"; then
  echo "$play_script: the level did not play through from the level select" >&2
  exit 1
fi
echo "the game's took ${SECONDS} s" >&2

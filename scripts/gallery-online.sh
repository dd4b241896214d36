#!/usr/bin/env bash
# The lobby's browser with online entries, for docs/gallery: a list service on loopback, three
# dedicated servers registering with it, and a player's lobby in a window (Xvfb) that lists them
# below the fixed online entry, then opens the host panel with its "Host online" button.
# usage: scripts/gallery-online.sh IRONCOG_BINARY OUTPUT_DIR
set -euo pipefail
binary=$(realpath "$1")
out=$(realpath "$2")
export IRONCOG_LOOPBACK_ONLY=1
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
port() { echo $((20000 + RANDOM % 20000)); }

list=$(port)
"$binary" --list-service --http-port "$list" > "$work/list.out" 2>&1 &
pids+=($!)
names=("Night Owls" "Sunday Cup" "Iron Wolves")
maps=(forest snowy desert)
for i in 0 1 2; do
  "$binary" --server --headless --profile "$work/s$i" --port "$(port)" --server-name "${names[$i]}" --map "${maps[$i]}" \
    --max-players 12 --bots 2 --register-with "http://127.0.0.1:$list" --advertise "127.0.0.1:$(port)" \
    > "$work/s$i.out" 2>&1 &
  pids+=($!)
done
cat > "$work/lobby.txt" <<SCRIPT
pref set Username string Gallery
scene 3
call Canvas/Browser NetworkDiscoveryTrigger.AddListService http://127.0.0.1:$list
wait-until Canvas/Browser NetworkDiscoveryTrigger.ListedCount == 3 40
run 7
screenshot $out/lobby_online.png
click Canvas/back/Host
run 1
screenshot $out/lobby_host_online.png
SCRIPT
"$(dirname "$0")/with-display.sh" "$binary" --windowed --real-time --profile "$work/player" --exec "$work/lobby.txt"

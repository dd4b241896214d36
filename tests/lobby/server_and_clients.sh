#!/bin/bash
# A dedicated server and two players, as three processes on loopback: the server hosts at once
# and advertises its match to a group on a port of the test's choosing; each player's lobby
# lists it, joins through the entry's button, and when the server is told to stop (SIGTERM)
# both players are back in their lobbies within 5 s, and the server exits with 0.
# usage: server_and_clients.sh IRONCOG_BINARY
set -u
binary=$1
export IRONCOG_LOOPBACK_ONLY=1
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*"
  for f in "$work"/*.out "$work"/*.err; do echo "== $f"; tail -n 15 "$f"; done
  exit 1
}

# Ports the test picks (the game's on UDP for ENet, the advertisement's), away from well-known ones.
game_port=$((20000 + RANDOM % 20000))
advert_port=$((40000 + RANDOM % 20000))

"$binary" --server --headless --profile "$work/server" --port "$game_port" --map hills --server-name "Test Match" \
  --advertise "224.0.0.224:$advert_port" > "$work/server.out" 2> "$work/server.err" &
server=$!
pids+=("$server")

entry="Canvas/Browser/Scroll/Viewport/Content/Entry 127.0.0.1"
cat > "$work/player.txt" <<SCRIPT
scene 3
set Canvas/Browser NetworkDiscoveryTrigger.ListenPort $advert_port
set HUBControl HubControl.GamePort $game_port
wait-until "$entry" Button.interactable == true 15
click "$entry"
wait-until NetworkManager NetworkManager.connected == true 15
echo PLAYER-CONNECTED
wait-until HUBControl HubControl.TStatus == Off 30
echo PLAYER-BACK-IN-LOBBY
SCRIPT

players=()
for n in 1 2; do
  "$binary" --headless --real-time --profile "$work/player$n" --exec "$work/player.txt" \
    > "$work/player$n.out" 2> "$work/player$n.err" &
  players+=($!)
  pids+=($!)
done

# Both players join (at most 20 s).
for _ in $(seq 1 200); do
  grep -q PLAYER-CONNECTED "$work/player1.out" && grep -q PLAYER-CONNECTED "$work/player2.out" && break
  kill -0 "$server" 2>/dev/null || fail "the server ended early"
  sleep 0.1
done
grep -q PLAYER-CONNECTED "$work/player1.out" && grep -q PLAYER-CONNECTED "$work/player2.out" || fail "the players did not join"
grep -q "^Joined: connection" "$work/server.out" || sleep 0.5

stopped_at=$(date +%s%N)
kill -TERM "$server"
wait "$server"
server_status=$?
[ "$server_status" -eq 0 ] || fail "the server exited with $server_status"
for n in 1 2; do
  wait "${players[$((n - 1))]}"
  status=$?
  [ "$status" -eq 0 ] || fail "player $n exited with $status"
done
back_at=$(date +%s%N)
elapsed_ms=$(((back_at - stopped_at) / 1000000))
grep -q PLAYER-BACK-IN-LOBBY "$work/player1.out" && grep -q PLAYER-BACK-IN-LOBBY "$work/player2.out" || fail "a player stayed away"
[ "$elapsed_ms" -le 5000 ] || fail "the players took $elapsed_ms ms to get back to their lobbies"
grep -q "^Map: 1-Hills$" "$work/server.out" || fail "the server did not tell its map"
[ "$(grep -c '^Joined: connection' "$work/server.out")" -eq 2 ] || fail "the server did not tell both joins"
echo "both players back in their lobbies $elapsed_ms ms after the server was told to stop"

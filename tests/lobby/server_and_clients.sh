#!/bin/bash
# A dedicated server and two players, as three processes on loopback: the server hosts at once
# and advertises its match to a group on a port of the test's choosing; each player's lobby
# lists it, joins through the entry's button and plays (drives and fires until the server has
# counted a shot), and when the server is told to stop (SIGTERM) both players are back in their
# lobbies within 5 s, and the server exits with 0.
# usage: server_and_clients.sh IRONCOG_BINARY
set -u
binary=$1
. "$(dirname "$0")/../support/processes.sh"

# Ports the test picks (the game's on UDP for ENet, the advertisement's), away from well-known ones.
game_port=$(pick_port)
advert_port=$((40000 + RANDOM % 20000))

"$binary" --server --headless --profile "$work/server" --port "$game_port" --map hills --server-name "Test Match" \
  --advertise "224.0.0.224:$advert_port" > "$work/server.out" 2> "$work/server.err" &
server=$!
pids+=("$server")

entry="Canvas/Browser/Scroll/Viewport/Content/Entry 127.0.0.1"
players=()
names=("" Ann Bob)
for n in 1 2; do
  # Each player joins through the browser's entry, then plays: drives and fires until the
  # server has counted a shot of its tank (the tank's replicated Shots, back from the server).
  cat > "$work/player$n.txt" <<SCRIPT
pref set Username string ${names[$n]}
scene 3
set Canvas/Browser NetworkDiscoveryTrigger.ListenPort $advert_port
set HUBControl HubControl.GamePort $game_port
wait-until "$entry" Button.interactable == true 15
text "$entry/Text"
click "$entry"
wait-until NetworkManager NetworkManager.connected == true 15
echo PLAYER-CONNECTED
wait-active "/_Game Setup" true 20
axis Vertical 1
axis shoot 1
wait-until "/Player ${names[$n]}" PlayerMultiplayer.Shots > 0 20
axis Vertical 0
axis shoot 0
echo PLAYER-PLAYED
wait-until HUBControl HubControl.TStatus == Off 30
echo PLAYER-BACK-IN-LOBBY
SCRIPT
  "$binary" --headless --real-time --profile "$work/player$n" --exec "$work/player$n.txt" \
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
# The entry told the match: its name, map, players (bots come and go) and the clock.
for n in 1 2; do
  grep -Eq "LAN Server: Test_Match, Map: Hills, Players: [0-9]+/25, Time Remaining: (10:0|9:[0-9]+)" \
    "$work/player$n.out" || fail "player $n's entry did not tell the match"
done
# Both play (at most 40 s).
for _ in $(seq 1 400); do
  grep -q PLAYER-PLAYED "$work/player1.out" && grep -q PLAYER-PLAYED "$work/player2.out" && break
  kill -0 "$server" 2>/dev/null || fail "the server ended early"
  sleep 0.1
done
grep -q PLAYER-PLAYED "$work/player1.out" && grep -q PLAYER-PLAYED "$work/player2.out" || fail "the players did not play"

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

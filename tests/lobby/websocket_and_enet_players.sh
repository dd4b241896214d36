#!/bin/bash
# A dedicated server that also takes WebSocket connections, and two players as processes on
# loopback: Ann joins over ENet on the game port, Bob over WebSocket ("ws://" in the address
# box) on the WebSocket port. Each drives and fires, and each sees the other's shots counted;
# the server tells both joins and exits with 0 when told to stop.
# usage: websocket_and_enet_players.sh IRONCOG_BINARY
set -u
binary=$1
. "$(dirname "$0")/../support/processes.sh"

game_port=$(pick_port)
websocket_port=$(pick_port)
[ "$websocket_port" -ne "$game_port" ] || websocket_port=$((game_port + 1))

start_server server "$game_port" --websocket-port "$websocket_port" --bots 0
wait_for_line "$work/server.err" "Taking WebSocket connections on port $websocket_port" 20 ||
  fail "the server did not take WebSocket connections"

declare -A address=([Ann]="127.0.0.1:$game_port" [Bob]="ws://127.0.0.1:$websocket_port")
declare -A other=([Ann]=Bob [Bob]=Ann)
for name in Ann Bob; do
  cat > "$work/$name.txt" <<SCRIPT
pref set Username string $name
scene 3
wait-until HUBControl HubControl.TStatus == Off 10
set Canvas/back/UserBox/IP/TextP Text.text ${address[$name]}
click Canvas/back/Join
wait-until NetworkManager NetworkManager.connected == true 15
echo PLAYER-CONNECTED
wait-active "/_Game Setup" true 20
axis Vertical 1
axis shoot 1
wait-until "/Player $name" PlayerMultiplayer.Shots > 0 20
echo PLAYER-FIRED
wait-until "/Player ${other[$name]}" PlayerMultiplayer.Shots > 0 30
echo SAW-OTHER-FIRE
axis Vertical 0
axis shoot 0
wait-until HUBControl HubControl.TStatus == Off 30
echo PLAYER-BACK-IN-LOBBY
SCRIPT
done
start_player Ann
ann=$player
start_player Bob
bob=$player

for name in Ann Bob; do
  wait_for_line "$work/$name.out" SAW-OTHER-FIRE 60 || fail "$name did not see ${other[$name]} fire"
done
kill -TERM "$server"
wait "$server" || fail "the server exited with $?"
wait "$ann" || fail "Ann exited with $?"
wait "$bob" || fail "Bob exited with $?"
for name in Ann Bob; do
  grep -q PLAYER-BACK-IN-LOBBY "$work/$name.out" || fail "$name stayed away"
done
[ "$(grep -c '^Joined: connection' "$work/server.out")" -eq 2 ] || fail "the server did not tell both joins"
echo "a player over ENet and one over WebSocket played one match"

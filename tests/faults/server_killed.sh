#!/bin/bash
# A dedicated server is killed (SIGKILL) while two players are in its match: both are back in
# their lobbies within 7 s (the silence time-out is 4 s; the rest is a busy machine), told that the connection was lost, and their stores are whole
# (`PRAGMA integrity_check`) with their banked totals unchanged.
# usage: server_killed.sh IRONCOG_BINARY
set -u
binary=$1
. "$(dirname "$0")/../support/processes.sh"

game_port=$(pick_port)
start_server server "$game_port"
wait_for_line "$work/server.out" "^Map: 1-Hills$" 30 || fail "the server did not host"

names=("" Ann Bob)
for n in 1 2; do
  cat > "$work/player$n.txt" <<SCRIPT
pref set Username string ${names[$n]}
scene 3
pref set Points int $((4000 + n))
pref set Bolts int $((70 + n))
pref save
set HUBControl HubControl.GamePort $game_port
call HUBControl HubControl.StartClient 127.0.0.1
wait-active "/_Game Setup" true 20
echo PLAYER-IN-MATCH
wait-active /HUBControl true 10
wait-active /Canvas/Message true 2
expect-text /Canvas/Message/Text "Lost the connection to the server."
expect-pref Points $((4000 + n))
expect-pref Bolts $((70 + n))
echo PLAYER-BACK-IN-LOBBY
SCRIPT
  start_player "player$n"
  players[$n]=$player
done
for n in 1 2; do
  wait_for_line "$work/player$n.out" PLAYER-IN-MATCH 30 || fail "player $n did not reach the match"
done

killed_at=$(now_ms)
kill -KILL "$server"
wait "$server" 2>/dev/null
for n in 1 2; do
  wait_for_line "$work/player$n.out" PLAYER-BACK-IN-LOBBY 10 || fail "player $n is not back in the lobby"
  back_ms=$(($(now_ms) - killed_at))
  [ "$back_ms" -le 7000 ] || fail "player $n took $back_ms ms to be back in the lobby"
  echo "player $n back in the lobby within $back_ms ms"
  wait "${players[$n]}"
  status=$?
  [ "$status" -eq 0 ] || fail "player $n exited with $status"
  check=$(sqlite3 "$work/player$n/prefs.db" "PRAGMA integrity_check;" 2>&1)
  [ "$check" = "ok" ] || fail "player $n's store: $check"
done
echo "both players back in their lobbies within 7 s of the server's death, their stores whole"

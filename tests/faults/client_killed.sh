#!/bin/bash
# A player's game is killed (SIGKILL) in the middle of a match with two players and a bot: within
# 7 s (a 4 s silence time-out on a busy machine) the server's player list (its /metrics) and the other player's status no longer count it,
# the match goes on, and a bot takes its place (the host spawns one every 10 s while the match is
# short of players and bots).
# usage: client_killed.sh IRONCOG_BINARY
set -u
binary=$1
. "$(dirname "$0")/../support/processes.sh"

game_port=$(pick_port)
start_server server "$game_port" --max-players 9 --bots 2 --metrics-port 0
wait_for_line "$work/server.out" "^Map: 1-Hills$" 30 || fail "the server did not host"
metrics=$(metrics_port server)
[ -n "$metrics" ] || fail "the server did not say where its metrics are"

join() {  # join NAME
  cat <<SCRIPT
pref set Username string $1
scene 3
set HUBControl HubControl.GamePort $game_port
call HUBControl HubControl.StartClient 127.0.0.1
wait-active "/_Game Setup" true 20
echo PLAYER-IN-MATCH
SCRIPT
}
{ join Doomed; echo "run 120"; } > "$work/doomed.txt"
{
  join Survivor
  # Two players and one bot: the host adds bots while the match has fewer than three.
  echo "wait-until /Canvas UI.TotalPlayers == 3 45"
  echo "echo MATCH-FULL"
  echo "wait-until /Canvas UI.TotalPlayers == 2 10"
  echo "echo PLAYER-GONE"
  echo "get /Canvas UI.Pnames"
  echo "wait-until /Canvas UI.TotalPlayers == 3 15"
  echo "echo PLACE-REFILLED"
} > "$work/survivor.txt"

start_player doomed
doomed=$player
wait_for_line "$work/doomed.out" PLAYER-IN-MATCH 30 || fail "the doomed player did not reach the match"
start_player survivor
survivor=$player
wait_for_line "$work/survivor.out" MATCH-FULL 60 || fail "the match did not fill with two players and a bot"
wait_for_metric "$metrics" ironcog_players 2 5 || fail "the server does not count two players: $(metric "$metrics" ironcog_players)"
bots=$(metric "$metrics" ironcog_bots)

killed_at=$(now_ms)
kill -KILL "$doomed"
wait "$doomed" 2>/dev/null
wait_for_metric "$metrics" ironcog_players 1 10 || fail "the server still counts the killed player"
server_ms=$(($(now_ms) - killed_at))
wait_for_line "$work/survivor.out" PLAYER-GONE 10 || fail "the killed player stayed in the survivor's status"
survivor_ms=$(($(now_ms) - killed_at))
[ "$server_ms" -le 7000 ] || fail "the server let the killed player go after $server_ms ms"
[ "$survivor_ms" -le 7000 ] || fail "the killed player left the survivor's status after $survivor_ms ms"
wait_for_line "$work/server.out" "^Left: Doomed (connection" 1 ||
  fail "the server did not log the killed player's leaving"
grep -A1 "PLAYER-GONE" "$work/survivor.out" | grep -q "Doomed" && fail "the survivor still lists the killed player"
wait_for_line "$work/survivor.out" PLACE-REFILLED 20 || fail "no bot took the killed player's place"
wait_for_metric "$metrics" ironcog_bots $((bots + 1)) 5 || fail "the server does not count the bot that took the place"
kill -0 "$server" 2>/dev/null || fail "the server ended"
echo "the killed player was gone from the server's list $server_ms ms and from the survivor's status $survivor_ms ms after its death; a bot took its place"

#!/bin/bash
# A whole match on loopback, as three processes: a player hosts "1-Hills" from the lobby with a
# one-minute clock and bots, two players join by address, and all of them turn on the spot
# firing until the clock runs out. Then every peer shows the same ranked scoreboard, counts
# down 19 ... 1 and at 0 arrives on the same next map, where the match goes on; each joining
# player's store has banked the points of its own row and bolts for its hits and kills.
# With "pick", the host picks "7-Snowy" in the next-map list during the countdown (after
# another pick first), every peer's list follows, and everyone arrives there.
# usage: match_host_and_clients.sh IRONCOG_BINARY [pick]
set -u
binary=$1
pick=${2:-}
. "$(dirname "$0")/../support/processes.sh"

# A port of the test's choosing, away from well-known ones (other tests run at the same time).
port=$(pick_port)
board="Canvas/MultiplayerEnd/Leaderboard/Viewport/Content"
next_map="Canvas/MultiplayerEnd/LevelSelect"

# The countdown as every peer sees it, one line a second from 19 down; at 0 the map changes
# (the host loads it in the same frame, so 0 is the arrival itself).
countdown() {
  for s in $(seq 19 -1 1); do
    echo "wait-until Canvas/MultiplayerEnd/MatchCountdown Text.text == \"Next match starting in: $s Seconds\" 3"
    [ "$s" -eq 10 ] && [ -n "$pick" ] && echo "expect $next_map Dropdown.value == 1"
    # The host picks during the countdown: first "6-Mountains", then "7-Snowy".
    [ "$s" -eq 17 ] && [ -n "$pick" ] && [ "$1" = host ] && echo "call $next_map Dropdown.set_value 1"
  done
  echo "echo COUNTDOWN-DONE"
}

# What every peer does once in the match: turn on the spot firing at whatever comes (the bots
# hunt the players), see the scoreboard when the clock runs out, print it, follow the
# countdown and arrive on the next map.
play_and_end() {
  local name=$1 role=$2
  cat <<SCRIPT
wait-until "Player $name" Player.Active == true 20
echo IN-MATCH
axis Horizontal 0.2
axis shoot 1
wait-active Canvas/MultiplayerEnd true 100
axis Horizontal 0
axis shoot 0
expect "Player $name" Player.Active == false
echo SCOREBOARD-BEGIN
texts $board
echo SCOREBOARD-END
SCRIPT
  [ -n "$pick" ] && [ "$role" = host ] && echo "call $next_map Dropdown.set_value 3"
  countdown "$role"
  cat <<SCRIPT
wait-active Canvas/MultiplayerEnd false 20
wait-until "Player $name" Player.Active == true 30
echo ARRIVED
get "_Game Setup" GameControl.level_number
wait-active Canvas/GameUI true 10
wait-until Canvas UI.TimeM == 0 10
SCRIPT
}

cat > "$work/host.txt" <<SCRIPT
pref set Username string Hosty
scene 3
set HUBControl HubControl.GamePort $port
wait-until HUBControl HubControl.TStatus == Off 10
click Canvas/back/Host
call Canvas/NewServer/LevelSelect Dropdown.set_value 1
call Canvas/NewServer/MaxPlayersSlider Slider.set_value 9
call Canvas/NewServer/MaxBotsSlider Slider.set_value 4
call Canvas/NewServer/MatchLengthSlider Slider.set_value 1
click Canvas/NewServer/Start
wait-until "_Game Setup" GameControl.M == true 20
echo HOST-IN-MAP
$(play_and_end Hosty host)
# The others arrive too, and the match goes on.
wait-until Canvas UI.TotalPlayers >= 3 20
run 6
echo HOST-DONE
SCRIPT

for name in Alice Bruno; do
  cat > "$work/$name.txt" <<SCRIPT
pref set Username string $name
scene 3
set HUBControl HubControl.GamePort $port
wait-until HUBControl HubControl.TStatus == Off 10
set Canvas/back/UserBox/IP/TextP Text.text 127.0.0.1
click Canvas/back/Join
$(play_and_end "$name" client)
# Banked at the end of the match: the points of this player's row and its bolts.
expect "_Game Setup" GameControl.Bolts == 0
echo POINTS
pref get Points
echo BOLTS
pref get Bolts
echo CLIENT-DONE
SCRIPT
done

start_player host
wait_for_line "$work/host.out" HOST-IN-MAP 20 || fail "the host did not reach its map"
start_player Alice
start_player Bruno
for p in "${pids[@]}"; do
  wait "$p" || fail "a peer's script failed (exit $?)"
done

for peer in host Alice Bruno; do
  for line in IN-MATCH SCOREBOARD-END COUNTDOWN-DONE ARRIVED; do
    grep -q "^$line$" "$work/$peer.out" || fail "$peer never printed $line"
  done
  sed -n '/^SCOREBOARD-BEGIN$/,/^SCOREBOARD-END$/p' "$work/$peer.out" > "$work/$peer.board"
  sed -n '/^ARRIVED$/{n;p}' "$work/$peer.out" > "$work/$peer.map"
done
grep -q HOST-DONE "$work/host.out" || fail "the host did not play on"

# One scoreboard, ranked: places 1, 2, 3 ... and scores from highest down.
for peer in Alice Bruno; do
  cmp -s "$work/host.board" "$work/$peer.board" || fail "$peer's scoreboard differs from the host's: $(diff "$work/host.board" "$work/$peer.board")"
done
rows=$(grep -c "/Place: " "$work/host.board")
[ "$rows" -ge 3 ] || fail "the scoreboard lists $rows participants, expected the three players and bots"
places=$(grep "/Place: " "$work/host.board" | sed 's/.*: //' | tr '\n' ' ')
[ "$places" = "$(seq 1 "$rows" | tr '\n' ' ')" ] || fail "places $places"
scores=$(grep "/Score: " "$work/host.board" | sed 's/.*: //')
[ "$scores" = "$(echo "$scores" | sort -n -r)" ] || fail "scores are not ranked: $(echo "$scores" | tr '\n' ' ')"
for name in Hosty Alice Bruno; do
  grep -q "/Name: $name$" "$work/host.board" || fail "$name is not on the scoreboard"
done
grep -q "/Name: Bot_" "$work/host.board" || fail "no bot on the scoreboard"

# Every peer on the same next map; "7-Snowy" when the host picked it.
for peer in Alice Bruno; do
  cmp -s "$work/host.map" "$work/$peer.map" || fail "$peer arrived on map $(cat "$work/$peer.map"), the host on $(cat "$work/host.map")"
done
if [ -n "$pick" ]; then
  [ "$(cat "$work/host.map")" = 7 ] || fail "the host picked 7-Snowy but everyone went to level $(cat "$work/host.map")"
fi

# Each joining player's bank: its row's score when above 0, and for every hit a bolt, plus
# 4 for each payout of kills (at most one per kill).
cell() {  # ROW-NUMBER COLUMN
  grep "/$2: " "$work/host.board" | sed -n "$1p" | sed 's/.*: //'
}
for name in Alice Bruno; do
  row=$(grep "/Name: " "$work/host.board" | grep -n "/Name: $name$" | cut -d: -f1)
  score=$(cell "$row" Score) hits=$(cell "$row" Hits) kills=$(cell "$row" Kills)
  banked() {  # KEY: the value printed after the marker, 0 when absent
    sed -n "/^$1\$/{n;p}" "$work/$name.out" | sed -n 's/^int //p;s/^absent$/0/p'
  }
  points=$(banked POINTS) bolts=$(banked BOLTS)
  want_points=$((score > 0 ? score : 0))
  [ "${points:-0}" -eq "$want_points" ] || fail "$name banked $points points for a score of $score"
  extra=$((${bolts:-0} - hits))
  [ "$extra" -ge 0 ] && [ $((extra % 4)) -eq 0 ] && [ $((extra / 4)) -le "$kills" ] ||
    fail "$name banked $bolts bolts for $hits hits and $kills kills"
  echo "$name: score $score, $hits hits, $kills kills: banked $want_points points and $bolts bolts"
done
echo "a match of $rows on 1-Hills ended alike on every peer, and all moved on to level $(cat "$work/host.map")"

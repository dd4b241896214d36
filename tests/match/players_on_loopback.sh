#!/bin/bash
# A minute and a half of a match on loopback, as three processes: a player hosts "1-Hills" from the lobby
# with room for two bots, two headless players join by address, and all three drive in circles
# firing. Then every peer's status lists the three players with their round trips (the host's
# own as -1) and at least five participants (bots among them); every player has fired, shells have hit, tanks have been
# destroyed, and every player's tank is back in play.
# usage: players_on_loopback.sh IRONCOG_BINARY
set -u
binary=$1
. "$(dirname "$0")/../support/processes.sh"

# A port of the test's choosing, away from well-known ones (other tests run at the same time).
port=$(pick_port)
players="Hosty Alice Bruno"

# A minute and a half of driving in circles, firing about once a second, then what this peer
# sees. (In a single minute the bots' shells sometimes fall one hit short of destroying a tank.)
play() {
  local name=$1 turn=$2
  echo "wait-until \"Player $name\" Player.Active == true 20"
  echo "echo IN-MATCH"
  echo "axis Vertical 0.55"
  echo "axis Horizontal $turn"
  for _ in $(seq 1 45); do
    echo "axis shoot 1"
    echo "run 1"
    echo "axis shoot 0"
    echo "run 1"
  done
  echo "axis Vertical 0"
  echo "axis Horizontal 0"
  echo "wait-until Canvas UI.TotalPlayers >= 5 15"
  echo "run 1"
  echo "echo STATUS"
  echo "get Canvas UI.Pnames"
  echo "get Canvas UI.Platencies"
  echo "get Canvas UI.TotalPlayers"
  # Back in play: a tank destroyed at the end of the minute respawns within 4 s.
  echo "wait-until \"Player $name\" Player.Active == true 6"
  echo "echo PLAYING"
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
call Canvas/NewServer/MatchLengthSlider Slider.set_value 5
click Canvas/NewServer/Start
wait-until "_Game Setup" GameControl.M == true 20
echo HOST-IN-MAP
$(play Hosty 0.3)
echo TALLIES
$(for p in $players; do
    for f in Shots Hits Kills Died; do echo "get \"Player $p\" PlayerMultiplayer.$f"; done
  done)
get "Player Bot_1" Enemy.Deaths
get "Player Bot_2" Enemy.Deaths
get "Player Bot_1" Enemy.Hits
get "Player Bot_2" Enemy.Hits
echo HOST-DONE
run 4
SCRIPT

for name in Alice Bruno; do
  turn=$([ "$name" = Alice ] && echo -0.35 || echo 0.45)
  cat > "$work/$name.txt" <<SCRIPT
pref set Username string $name
scene 3
set HUBControl HubControl.GamePort $port
wait-until HUBControl HubControl.TStatus == Off 10
set Canvas/back/UserBox/IP/TextP Text.text 127.0.0.1
click Canvas/back/Join
$(play "$name" "$turn")
echo CLIENT-DONE
# Still in the match while the host reads everyone's tallies.
run 8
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
  grep -q "^PLAYING$" "$work/$peer.out" || fail "$peer's tank was not back in play"
done

# The status on every peer: the three players with their round trips.
for peer in host Alice Bruno; do
  names=$(sed -n '/^STATUS$/{n;p}' "$work/$peer.out")
  latencies=$(sed -n '/^STATUS$/{n;n;p}' "$work/$peer.out")
  echo "$peer sees $names with round trips $latencies"
  for p in $players; do
    echo "$names" | grep -q "Player $p" || fail "$peer's status lacks $p: $names"
  done
  # One round trip a player: the host's own -1, every other a measured time.
  [ "$(echo "$latencies" | grep -Eo -- '-?[0-9]+' | wc -l)" -eq 3 ] || fail "$peer's round trips: $latencies"
  [ "$(echo "$latencies" | grep -Eo -- '-?[0-9]+' | grep -c -- '^-1$')" -eq 1 ] || fail "$peer's round trips: $latencies"
done

# Tallies on the host: every player fired; shells hit; tanks were destroyed.
value() { sed -n "/^TALLIES$/,/^HOST-DONE$/p" "$work/host.out" | sed -n "$1p" | grep -Eo -- '-?[0-9]+' | tail -1; }
hits=0 deaths=0 line=2
for p in $players; do
  shots=$(value $line) h=$(value $((line + 1))) d=$(value $((line + 3)))
  echo "$p: $shots shots, $h hits, $(value $((line + 2))) kills, $d deaths"
  [ "${shots:-0}" -gt 0 ] || fail "$p fired no shell"
  hits=$((hits + ${h:-0})) deaths=$((deaths + ${d:-0})) line=$((line + 4))
done
for n in 0 1; do
  deaths=$((deaths + $(value $((line + n)) || echo 0))) hits=$((hits + $(value $((line + 2 + n)) || echo 0)))
done
[ "$hits" -gt 0 ] || fail "no shell hit a tank in the run"
if [ "$deaths" -eq 0 ] && [ -z "${MATCH_SECOND_TRY:-}" ]; then
  # Whether the fighting destroys a tank within a minute and a half of real time is chance: most
  # matches see several, now and then one sees none. A second match decides.
  echo "no tank was destroyed in this match; playing another"
  cleanup
  trap - EXIT
  MATCH_SECOND_TRY=1 exec "$0" "$binary"
fi
[ "$deaths" -gt 0 ] || fail "no tank was destroyed in two matches"
echo "a minute and a half on 1-Hills: $hits hits, $deaths tanks destroyed and back"

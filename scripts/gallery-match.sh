#!/bin/bash
# The match's pictures for the gallery (docs/gallery.md): a player hosts each of the five maps
# from the lobby with bots, under a virtual display at 1280 x 720: the match in play (console
# lines, the clock, the player count and connection), the scoreboard with the countdown at the
# end of a one-minute match on 1-Hills, and each map a while into its match.
# Usage: scripts/gallery-match.sh build/src/app/ironcog docs/gallery   (needs xvfb-run)
set -u
B=$1; OUT=$(realpath -m "$2"); mkdir -p "$OUT"
P=$(mktemp -d)
export IRONCOG_LOOPBACK_ONLY=1

# host LOBBY-INDEX: from the lobby, host that map with four bots and a one-minute clock.
host() {
  cat <<S
wait-until HUBControl HubControl.TStatus == Off 10
set HUBControl HubControl.GamePort 0
click Canvas/back/Host
call Canvas/NewServer/LevelSelect Dropdown.set_value $1
call Canvas/NewServer/MaxBotsSlider Slider.set_value 4
call Canvas/NewServer/MatchLengthSlider Slider.set_value 1
click Canvas/NewServer/Start
run 3
expect "Player Hosty" Player.Active == true
S
}
# leave: back to the lobby through the pause menu's Quit.
leave() {
  cat <<S
call Canvas UI.Quit
wait-active HUBControl true 15
S
}

{
  echo "pref set Username string Hosty"
  echo "scene 3"
  host 1
  echo "run 12"
  echo "screenshot $OUT/match_hills.png"
  # Bots join and fight; the tank turns to face the map and fires now and then.
  echo "axis Horizontal 0.3"
  echo "run 14"
  echo "axis Horizontal 0"
  echo "axis shoot 1"
  echo "run 2"
  echo "axis shoot 0"
  echo "screenshot $OUT/match_in_play.png"
  echo "run 26"
  echo "wait-active Canvas/MultiplayerEnd true 20"
  echo "run 6.5"
  echo "screenshot $OUT/match_scoreboard.png"
  echo "run 15"
  leave
  for map in "0 snowy" "2 mountains" "3 desert" "4 forest"; do
    set -- $map
    host "$1"
    echo "run 14"
    echo "screenshot $OUT/match_$2.png"
    leave
  done
} > "$P/script.txt"
xvfb-run -a -s "-screen 0 1280x720x24" "$B" --windowed --resolution 1280x720 --seed 11 --profile "$P/profile" \
  --exec "$P/script.txt" 2>"$P/log.txt"
rc=$?
[ $rc = 0 ] || tail -20 "$P/log.txt"
rm -rf "$P"
exit $rc

#!/bin/bash
# Pictures of a match from a joined player's seat (docs/gallery.md): a player hosts 1-Hills with
# bots in a process without graphics, another joins by address under a virtual display at
# 1280 x 720 and takes pictures: ten a second for 15 s where it came in, then three a second for
# 30 s as it drives out into the map: other tanks with their name tags and health bars, bots
# firing, tanks destroyed.
# The frames go to OUT as players_NNN.png; the gallery keeps the telling ones.
# Usage: scripts/gallery-players.sh build/src/app/ironcog OUT   (needs xvfb-run)
set -u
B=$1; OUT=$(realpath -m "$2"); mkdir -p "$OUT"
P=$(mktemp -d)
export IRONCOG_LOOPBACK_ONLY=1
port=$((20000 + RANDOM % 20000))
cat > "$P/host.txt" <<S
pref set Username string Hosty
pref set Sensitivity int 40
scene 3
set HUBControl HubControl.GamePort $port
wait-until HUBControl HubControl.TStatus == Off 10
click Canvas/back/Host
call Canvas/NewServer/LevelSelect Dropdown.set_value 1
call Canvas/NewServer/MaxBotsSlider Slider.set_value 4
call Canvas/NewServer/MatchLengthSlider Slider.set_value 5
click Canvas/NewServer/Start
wait-until "_Game Setup" GameControl.M == true 20
echo HOST-IN-MAP
axis Vertical 0.8
axis Horizontal 1
run 0.3
axis Horizontal 0
run 90
S
{
  echo "pref set Username string Alice"
  echo "pref set Sensitivity int 40"
  echo "scene 3"
  echo "set HUBControl HubControl.GamePort $port"
  echo "wait-until HUBControl HubControl.TStatus == Off 10"
  echo "set Canvas/back/UserBox/IP/TextP Text.text 127.0.0.1"
  echo "click Canvas/back/Join"
  echo "wait-until \"Player Alice\" Player.Active == true 20"
  # Where it came in first (bots take the spawn points too and fight at once), then out into
  # the map, turning now and then, to meet the others.
  for i in $(seq -w 1 150); do
    echo "run 0.1"
    echo "screenshot $OUT/players_$i.png"
  done
  echo "axis Vertical 1"
  for i in $(seq 151 250); do
    [ $((i % 25)) -eq 0 ] && echo "axis Horizontal 1" && echo "run 0.5" && echo "axis Horizontal 0"
    echo "run 0.3"
    echo "screenshot $OUT/players_$i.png"
  done
} > "$P/client.txt"
"$B" --headless --real-time --profile "$P/host" --exec "$P/host.txt" > "$P/host.out" 2> "$P/host.err" &
host=$!
for _ in $(seq 1 100); do grep -q HOST-IN-MAP "$P/host.out" && break; sleep 0.1; done
xvfb-run -a -s "-screen 0 1280x720x24" "$B" --windowed --resolution 1280x720 --real-time --profile "$P/client" \
  --exec "$P/client.txt" > "$P/client.out" 2> "$P/client.err"
rc=$?
kill "$host" 2>/dev/null
[ $rc = 0 ] || tail -20 "$P/client.err"
rm -rf "$P"
exit $rc

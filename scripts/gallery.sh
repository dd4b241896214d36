#!/bin/bash
# The picture gallery (docs/gallery.md): the game under a virtual display at 1280 x 720,
# through its menus, a level in play, an explosion and each of the ten levels.
# Usage: scripts/gallery.sh build/src/app/ironcog docs/gallery   (needs xvfb-run; LEVELS="1 4"
# takes only those levels, LEVELS= none)
set -u
B=$1; OUT=$(realpath -m "$2"); mkdir -p "$OUT"
P=$(mktemp -d)
cat > $P/script.txt <<S
run 0.38
screenshot $OUT/boot.png
run 2
screenshot $OUT/main_menu.png
click "Canvas/Move/Main/Menu/Settings"
run 1.5
screenshot $OUT/settings_menu.png
click "Canvas/Move/Settings/Back"
run 1.5
click "Canvas/Move/Main/Menu/Single Player"
run 3
screenshot $OUT/level_select.png
click Canvas/Levels/Scroll/Viewport/Content/LevelTile1
run 1.08
screenshot $OUT/loading_a.png
run 0.1
run 11
# An enemy in range that holds its fire for the picture, the others out of the way.
call "Enemy 2" Enemy.Disable
call "Enemy 3" Enemy.Disable
set "Enemy 1" Enemy.Active false
set "Enemy 1" NavMeshAgent.is_stopped true
set "Enemy 1" Transform.position "(104, 3.2, 84)"
set "Enemy 1" Transform.euler_angles "(0, 35, 0)"
set Player Transform.position "(100, 2.8, 50)"
set Player Transform.euler_angles "(0, 0, 0)"
run 1.5
screenshot $OUT/level1_enemy_in_range.png
set "Enemy 1" Transform.position "(100, 3, 74)"
set "Enemy 1" Transform.euler_angles "(0, 0, 0)"
set "Enemy 1" Enemy.Active true
set Player Transform.position "(100, 2.8, 60)"
run 1.5
key Space
run 0.05
screenshot $OUT/muzzle_flash.png
run 0.3
screenshot $OUT/explosion_1.png
run 0.5
screenshot $OUT/explosion_2.png
run 0.8
screenshot $OUT/explosion_3.png
call Canvas UI.SettingsOpen
run 1.5
screenshot $OUT/settings_pause.png
S
for i in ${LEVELS-1 2 3 4 5 6 7 8 9 10}; do
  echo "scene $((i+3))" >> $P/script.txt
  echo "run 12" >> $P/script.txt
  if [ $i = 4 ]; then
    echo 'set Player Transform.position "(82, 9, 38)"' >> $P/script.txt
    echo 'set Player Transform.euler_angles "(0, 100, 0)"' >> $P/script.txt
    echo "run 2.5" >> $P/script.txt
  fi
  echo "screenshot $OUT/level$i.png" >> $P/script.txt
done
# The frame-time read-out in a level: the HUD's bar stands below it.
printf '%s\n' "pref set FrameTime int 1" "scene 4" "run 12" "screenshot $OUT/frame_time.png" >> $P/script.txt
xvfb-run -a -s "-screen 0 1280x720x24" "$B" --windowed --resolution 1280x720 --seed 11 --profile "$P/profile" \
  --exec "$P/script.txt" 2>"$P/log.txt"
rc=$?
[ $rc = 0 ] || tail -20 "$P/log.txt"
rm -rf "$P"
exit $rc

#!/bin/bash
# The team match's and power-ups' pictures for the gallery (docs/gallery.md): a player hosts
# 1-Hills from the lobby with Teams and Power-ups on and a one-minute clock, under a virtual
# display at 1280 x 720: a team-mate and an opponent in their teams' colours with the teams'
# scores, a shield pick-up ahead, the shield taken (its ring and the HUD's line), a kill for Red,
# and the scoreboard ranked by team.
# Usage: scripts/gallery-teams.sh build/src/app/ironcog docs/gallery   (needs xvfb-run)
set -u
B=$1; OUT=$(realpath -m "$2"); mkdir -p "$OUT"
P=$(mktemp -d)
export IRONCOG_LOOPBACK_ONLY=1

# hold BOT AT: the bot stands still at AT.
hold() {
  echo "call \"Player $1\" Enemy.Disable"
  echo "set \"Player $1\" NavMeshAgent.is_stopped true"
  echo "call \"Player $1\" NavMeshAgent.warp \"$2\""
}

{
  echo "pref set Username string Hosty"
  echo "pref set Sensitivity int 60"
  echo "scene 3"
  cat <<S
wait-until HUBControl HubControl.TStatus == Off 10
set HUBControl HubControl.GamePort 0
click Canvas/back/Host
call Canvas/NewServer/LevelSelect Dropdown.set_value 1
call Canvas/NewServer/MaxBotsSlider Slider.set_value 0
call Canvas/NewServer/MatchLengthSlider Slider.set_value 1
click Canvas/NewServer/TeamToggle
click Canvas/NewServer/PowerupsToggle
run 0.5
screenshot $OUT/lobby_host_teams.png
click Canvas/NewServer/Start
wait-until "Player Hosty" TeamMember.Team == 1 20
set "_Game Setup" GameControl.MaxBots 2
call "_Game Setup" MatchController.SpawnBot
run 0.5
call "_Game Setup" MatchController.SpawnBot
wait-until "Player Bot_2" TeamMember.Team == 1 10
S
  # Hosty and Bot_2 play for Red, Bot_1 for Blue.
  hold Bot_1 "(110, 0, 60)"
  hold Bot_2 "(98, 0, 52)"
  cat <<S
drive "(100, 0, 44)" 2 30
set "Player Hosty" Transform.euler_angles "(0, 0, 0)"
run 1.5
screenshot $OUT/match_teams.png
S
  hold Bot_1 "(60, 0, 40)"
  hold Bot_2 "(30, 0, 36)"
  cat <<S
drive "(100, 0, 52)" 2 30
set "Player Hosty" Transform.euler_angles "(0, 0, 0)"
run 1
screenshot $OUT/match_powerup.png
drive "Powerup 4" 1.5 20
wait-until "Player Hosty" PowerupHolder.Shield == true 5
set "Player Hosty" Transform.euler_angles "(0, 0, 0)"
run 0.6
screenshot $OUT/match_shield.png
S
  # A kill for Red: Bot_1 held ahead of the tank and hit ten times.
  echo "set \"Player Hosty\" Transform.position \"(100, 3, 40)\""
  echo "set \"Player Hosty\" Transform.euler_angles \"(0, 0, 0)\""
  hold Bot_1 "(100, 0, 54)"
  echo "run 1.5"
  for _ in $(seq 1 11); do
    echo "axis shoot 1"
    echo "run 0.1"
    echo "axis shoot 0"
    echo "run 0.4"
  done
  cat <<S
wait-until MatchRules MatchRules.RedScore == 1 5
run 0.5
screenshot $OUT/match_team_kill.png
wait-active Canvas/MultiplayerEnd true 70
run 1.5
screenshot $OUT/match_team_scoreboard.png
S
} > "$P/script.txt"
xvfb-run -a -s "-screen 0 1280x720x24" "$B" --windowed --resolution 1280x720 --seed 11 --profile "$P/profile" \
  --exec "$P/script.txt" 2>"$P/log.txt"
rc=$?
[ $rc = 0 ] || tail -20 "$P/log.txt"
rm -rf "$P"
exit $rc

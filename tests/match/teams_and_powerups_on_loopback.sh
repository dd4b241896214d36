#!/bin/bash
# A team match with power-ups on loopback, as two processes: a player hosts "1-Hills" from
# the lobby with the Teams and Power-ups toggles on, a second player joins by address, and two
# bots join (Hosty and Bot_1 play for Red, Alice and Bot_2 for Blue). Alice drives onto the
# shield pick-up on her side: both peers see it gone and her shield on. Hosty fires at Bot_1,
# his team-mate, held still in front of him: the shell does no harm on either peer; then at
# Bot_2, an opponent, in the same place: 10 a shell on both peers, and the tenth eliminates it
# for Red. Then the host ends the match and both scoreboards rank Red first.
# usage: teams_and_powerups_on_loopback.sh IRONCOG_BINARY
set -u
binary=$1
. "$(dirname "$0")/../support/processes.sh"

port=$(pick_port)
rows="Canvas/MultiplayerEnd/Leaderboard/Viewport/Content"
# On 1-Hills the markers split along z: Red's side is the low half, Blue's the high one. The
# host's tank stands on Red's side, a clear stretch ahead of it (+z), where the bots are put.
stand="(100, 3, 40)"
ahead="(100, 0, 54)"
aside="(60, 0, 40)"
bench="(30, 0, 36)"

# hold BOT AT: the bot stops deciding and driving and stands at AT.
hold() {
  echo "call \"Player $1\" Enemy.Disable"
  echo "set \"Player $1\" NavMeshAgent.is_stopped true"
  echo "call \"Player $1\" NavMeshAgent.warp \"$2\""
}
# scoreboard: the end panel ranks Red (Hosty with the kill, then Bot_1) above Blue.
scoreboard() {
  echo "wait-active Canvas/MultiplayerEnd true 20"
  echo "expect-text Canvas/MultiplayerEnd/Title \"RED TEAM WINS  1 : 0\""
  local n=1
  for name in Hosty Bot_1 Alice Bot_2; do
    echo "expect-text \"$rows/PlayerScore $n/Name\" $name"
    n=$((n + 1))
  done
}
# fire: one shot of the host's tank, and time for the shell to arrive.
fire() {
  echo "axis shoot 1"
  echo "run 0.1"
  echo "axis shoot 0"
  echo "run 0.5"
}

cat > "$work/host.txt" <<SCRIPT
pref set Username string Hosty
pref set Sensitivity int 60
scene 3
set HUBControl HubControl.GamePort $port
wait-until HUBControl HubControl.TStatus == Off 10
click Canvas/back/Host
call Canvas/NewServer/LevelSelect Dropdown.set_value 1
call Canvas/NewServer/MaxPlayersSlider Slider.set_value 9
call Canvas/NewServer/MaxBotsSlider Slider.set_value 0
call Canvas/NewServer/MatchLengthSlider Slider.set_value 10
click Canvas/NewServer/TeamToggle
click Canvas/NewServer/PowerupsToggle
click Canvas/NewServer/Start
wait-until "_Game Setup" GameControl.M == true 20
expect-pref IsTeam 1
expect-pref Powerups 1
wait-until "Player Hosty" TeamMember.Team == 1 10
echo HOST-IN-MAP
wait-until "Player Alice" TeamMember.Team == 2 40
# The bots join now, one for each team.
set "_Game Setup" GameControl.MaxBots 3
call "_Game Setup" MatchController.SpawnBot
run 0.5
call "_Game Setup" MatchController.SpawnBot
wait-until "Player Bot_2" TeamMember.Team == 2 10
expect "Player Bot_1" TeamMember.Team == 1
# The bots stand still while the test plays.
$(hold Bot_1 "$bench")
$(hold Bot_2 "$aside")
echo TEAMS
wait-until "Powerup 3" Powerup.Available == false 60
wait-until "Player Alice" PowerupHolder.Shield == true 5
echo SAW-SHIELD
# A team-mate's shell.
set "Player Hosty" Transform.position "$stand"
set "Player Hosty" Transform.euler_angles "(0, 0, 0)"
$(hold Bot_1 "$ahead")
run 2
$(fire)
run 1
expect "Player Bot_1" Enemy.Health == 100
expect "Player Hosty" PlayerMultiplayer.Hits == 0
echo TEAM-MATE-UNHARMED
# An opponent's, where the team-mate stood.
$(hold Bot_1 "$bench")
$(hold Bot_2 "$ahead")
run 1
$(fire)
wait-until "Player Bot_2" Enemy.Health == 90 5
expect "Player Hosty" PlayerMultiplayer.Hits == 1
echo OPPONENT-HIT
$(for _ in $(seq 1 9); do fire; done)
wait-until "Player Bot_2" Enemy.Deaths == 1 5
wait-until MatchRules MatchRules.RedScore == 1 5
expect-text Canvas/GameUI/TeamScore/Red "Red 1"
echo RED-SCORED
# The end, once Alice has seen the score: the teams ranked, Red first.
run 3
call "Player Hosty" PlayerMultiplayer.EndServer
$(scoreboard)
echo HOST-SCOREBOARD
# Alice reads hers meanwhile.
run 4
SCRIPT

cat > "$work/Alice.txt" <<SCRIPT
pref set Username string Alice
pref set Sensitivity int 60
scene 3
set HUBControl HubControl.GamePort $port
wait-until HUBControl HubControl.TStatus == Off 10
set Canvas/back/UserBox/IP/TextP Text.text 127.0.0.1
click Canvas/back/Join
wait-until "Player Alice" TeamMember.Team == 2 30
wait-until "Player Alice" Player.Active == true 20
echo IN-MATCH
wait-until "Player Bot_2" TeamMember.Team == 2 30
drive "Powerup 3" 1.5 60
wait-until "Powerup 3" Powerup.Available == false 5
wait-until "Player Alice" PowerupHolder.Shield == true 5
expect-active "Player Alice/ShieldRing" true
expect-text Canvas/GameUI/Boosts "Shield"
echo TOOK-SHIELD
wait-until "Player Bot_2" Enemy.Health == 90 40
expect "Player Bot_1" Enemy.Health == 100
echo SAW-HIT
wait-until MatchRules MatchRules.RedScore == 1 20
expect-text Canvas/GameUI/TeamScore/Red "Red 1"
echo SAW-SCORE
$(scoreboard)
echo CLIENT-SCOREBOARD
SCRIPT

start_player host
wait_for_line "$work/host.out" HOST-IN-MAP 30 || fail "the host did not reach its map"
start_player Alice
for p in "${pids[@]}"; do
  wait "$p" || fail "a peer's script failed (exit $?)"
done
for line in TEAMS SAW-SHIELD TEAM-MATE-UNHARMED OPPONENT-HIT RED-SCORED HOST-SCOREBOARD; do
  grep -q "^$line$" "$work/host.out" || fail "the host never got to $line"
done
for line in IN-MATCH TOOK-SHIELD SAW-HIT SAW-SCORE CLIENT-SCOREBOARD; do
  grep -q "^$line$" "$work/Alice.out" || fail "Alice never got to $line"
done
echo "a team match with power-ups on 1-Hills: the shield taken and seen, a team-mate unharmed, an opponent hit and eliminated for Red, Red ranked first on both scoreboards"

/*
 * Enters the match's behaviour classes by name in the one shared registry, after the enemy
 * classes, and passes over names already present so that a repeated call adds none of these twice.
 */
#include "match/register_match.h"

#include "engine/core/registry.h"
#include "enemy/register_enemy.h"
#include "level/match_seam.h"
#include "match/enemy_multiplayer.h"
#include "match/grounded_movement.h"
#include "match/match_controller.h"
#include "match/multiplayer_control.h"
#include "match/multiplayer_shoot.h"
#include "match/match_rules.h"
#include "match/player_multiplayer.h"
#include "match/powerup.h"
#include "match/powerup_holder.h"
#include "match/team_member.h"

namespace game {

// Each of the match's classes adds its registration here as it is built.
void register_match_classes() {
  register_enemy_classes();  // the bot's Enemy, beside its networked half
  auto& r = engine::ClassRegistry::instance();
  if (!r.find("EnemyMultiplayer")) r.add<EnemyMultiplayer>("EnemyMultiplayer");
  if (!r.find("MultiplayerShoot")) r.add<MultiplayerShoot>("MultiplayerShoot");
  if (!r.find("GroundedMovement")) r.add<GroundedMovement>("GroundedMovement");
  if (!r.find("PlayerMultiplayer")) r.add<PlayerMultiplayer>("PlayerMultiplayer");
  // The name comes from a shared constant, so the check and the registration cannot drift apart if
  // it changes.
  if (!r.find(kMatchControllerClass)) r.add<MatchController>(std::string(kMatchControllerClass));
  if (!r.find("MultiplayerControl")) r.add<MultiplayerControl>("MultiplayerControl");
  if (!r.find("MatchRules")) r.add<MatchRules>("MatchRules");
  if (!r.find("TeamMember")) r.add<TeamMember>("TeamMember");
  // These three work together: spawn_powerups searches the scene for PowerupSpot, expects a
  // Powerup on the template's object, and Take needs a PowerupHolder on the tank.
  if (!r.find("Powerup")) r.add<Powerup>("Powerup");
  if (!r.find("PowerupSpot")) r.add<PowerupSpot>("PowerupSpot");
  if (!r.find("PowerupHolder")) r.add<PowerupHolder>("PowerupHolder");
}

}  // namespace game

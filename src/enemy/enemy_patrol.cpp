// The single-player enemy's movement: chase the player's tank when it is near, otherwise
// patrol to a new point every 2.5 seconds. It plans whether or not it may fire.
#include "engine/core/engine.h"
#include "engine/log/log.h"
#include "enemy/enemy.h"
#include "enemy/waypoints.h"
#include "level/game_control.h"
#include "level/player.h"

namespace game {

void Enemy::plan_single_player_move() {
  if (i > 0) {
    i = static_cast<int>(i - engine().clock().frame_time() * 1000.0);  // truncated toward zero
    return;
  }
  if (!GC) return;
  const engine::GameObject* player = GC->Player.get();
  const game::Player* script = GC->playerScript ? GC->playerScript.get()
                               : player           ? player->get_component<game::Player>()
                                                  : nullptr;
  if (!script && !logged_no_player_) {
    engine::log_error("Enemy on " + name() + " finds no player's tank; it patrols without keeping off its start");
    logged_no_player_ = true;
  }
  const engine::Vec3 spawn = script ? script->GetSpawn() : engine::Vec3();
  const engine::Vec3 here = transform().position();
  if (player && engine::Vec3::distance(player->transform().position(), here) < kChaseRange)
    chase(player->transform().position(), spawn, script != nullptr);
  else
    patrol(spawn, script != nullptr);
}

void Enemy::chase(engine::Vec3 player, engine::Vec3 spawn, bool has_spawn) {
  wayPoint = has_spawn ? chase_point(transform().position(), player, spawn, R) : player;
  i = kChaseMilliseconds;
  drive_to(wayPoint);
}

void Enemy::patrol(engine::Vec3 spawn, bool has_spawn) {
  const engine::Vec3 here = transform().position();
  drive_to(has_spawn ? patrol_point(here, spawn, R) : scatter_around(here, kPatrolScatter, R));
  i = kPatrolMilliseconds;
}

// Asking the agent again for the point it already heads to would plan the same path anew
// and, while the plan is pending, let it drive on at full speed past its stopping distance;
// a chase re-plans every other frame, so a tank chasing a player who stands still would
// ram it. A point within half a metre of the one it has is kept.
void Enemy::drive_to(engine::Vec3 destination) {
  constexpr float kSameDestination = 0.5f;
  if (!agent) return;
  if (agent->has_path() && engine::Vec3::distance(agent->destination(), destination) < kSameDestination) return;
  agent->set_destination(destination);
}

}  // namespace game

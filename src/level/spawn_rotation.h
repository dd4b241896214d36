// Where a tank reappears in a multiplayer map: the first spawn point in the level's
// order that was not used recently, so that the two most recent points are never reused
// while others are free. Shared by player tanks and bots.
#pragma once

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "engine/math/random.h"

namespace game {

class GameControl;

// Updates the controller's recent list and returns the chosen point (null when the map
// has no spawn points at all).
engine::Transform* choose_spawn_point(GameControl& gc, engine::Random& random);

// Whether a tank (a player's or a bot) other than `except` stands within a tank's length of
// `point`, across the ground.
bool tank_stands_near(const engine::Scene& scene, engine::Vec3 point, const engine::GameObject* except = nullptr);

// The rotation's next point, passing over those another tank stands on (each counts as used)
// while the turn has another; the first one chosen when every point is taken. `tank` is the
// one that reappears. Every peer respawns its own tank and knows only its own recent points.
engine::Transform* choose_free_spawn_point(GameControl& gc, engine::Random& random, const engine::GameObject& tank);

}  // namespace game

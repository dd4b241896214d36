// Where a tank reappears in a multiplayer map: the first spawn point in the level's
// order that was not used recently, so that the two most recent points are never reused
// while others are free. Shared by player tanks and bots. In a team match each team
// starts and reappears on its own side of the map: the markers split in two halves across
// the map's longer extent.
#pragma once

#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "engine/math/random.h"
#include "engine/math/vec.h"
#include "level/tank_sides.h"

namespace game {

class GameControl;

// Updates the controller's recent list and returns the chosen point (null when the map
// has no spawn points at all). A team other than kNoTeam chooses among its side's points.
engine::Transform* choose_spawn_point(GameControl& gc, engine::Random& random, int team = kNoTeam);

// Whether a tank (a player's or a bot) other than `except` stands within a tank's length of
// `point`, across the ground.
bool tank_stands_near(const engine::Scene& scene, engine::Vec3 point, const engine::GameObject* except = nullptr);

// The rotation's next point, passing over those another tank stands on (each counts as used)
// while the turn has another; the first one chosen when every point is taken. `tank` is the
// one that reappears (in a team match, on its team's side). Every peer respawns its own tank
// and knows only its own recent points.
engine::Transform* choose_free_spawn_point(GameControl& gc, engine::Random& random, const engine::GameObject& tank);

// The side (team 1 or 2) of each of `points`, in their order: sorted along the axis, x or z,
// on which they spread farther (ties in the order given), the first half (the larger, for an
// odd count) is team 1's, the rest team 2's. Every peer reads the same markers in the same
// order, so every peer agrees on the sides.
std::vector<int> spawn_sides(const std::vector<engine::Vec3>& points);

// The map's spawn points on `team`'s side, in the level's order (all of them for kNoTeam, or
// when the map has a single point).
std::vector<engine::Transform*> side_spawn_points(const GameControl& gc, int team);

}  // namespace game

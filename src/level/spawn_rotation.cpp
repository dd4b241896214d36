/*
 * Picks a respawn point by walking the controller's free points in order and passing over those in
 * its recent list, which each pick updates. Two fallbacks follow when that walk yields no live
 * point.
 */
#include "level/spawn_rotation.h"

#include <algorithm>

#include "level/game_control.h"

namespace game {

engine::Transform* choose_spawn_point(GameControl& gc, engine::Random& random) {
  auto& free_points = gc.SpawnsNotInUse;
  auto& recent = gc.RecentSpawns;
  const auto is_recent = [&](const engine::Handle<engine::Transform>& p) {
    return std::find(recent.begin(), recent.end(), p) != recent.end();
  };
  for (const auto& point : free_points) {
    if (is_recent(point)) continue;
    recent.push_back(point);
    // The min keeps the unsigned subtraction from wrapping below zero. Five free points give a
    // limit of three, so the fourth pick drops the oldest.
    if (recent.size() > free_points.size() - std::min<size_t>(free_points.size(), 2) && !recent.empty())
      recent.erase(recent.begin());
    // A point whose object is gone stays in the recent list, and the walk goes on.
    if (engine::Transform* t = point.get()) return t;
  }
  if (free_points.size() > 2) {
    if (!recent.empty()) recent.erase(recent.begin());
    if (engine::Transform* t = free_points.front().get()) return t;
  }
  if (gc.spawnPoints.empty()) return nullptr;
  // Every point is recent (one or two points): any but the last one of the level's list.
  const int k = gc.spawnPoints.size() == 1 ? 0 : random.range(0, int(gc.spawnPoints.size()) - 1);
  return gc.spawnPoints[size_t(k)].get();
}

}  // namespace game

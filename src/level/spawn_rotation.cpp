/*
 * Picks spawn points by scanning SpawnsNotInUse in order for one missing from RecentSpawns, both
 * held by the GameControl passed in. choose_free_spawn_point repeats that pick until no other tank
 * stands near the result or its turns run out. For a team, the pick is confined to one half of the
 * map, which side_spawn_points works out afresh from the live markers on every call.
 */
#include "level/spawn_rotation.h"

#include <algorithm>
#include <numeric>

#include "level/enemy_tank.h"
#include "level/game_control.h"
#include "level/player.h"

namespace game {

engine::Transform* choose_spawn_point(GameControl& gc, engine::Random& random, int team) {
  auto& free_points = gc.SpawnsNotInUse;
  auto& recent = gc.RecentSpawns;
  const auto is_recent = [&](const engine::Handle<engine::Transform>& p) {
    return std::find(recent.begin(), recent.end(), p) != recent.end();
  };
  if (team != kNoTeam) {
    // The same rule over the team's side: its points in the rotation's order.
    const std::vector<engine::Transform*> side = side_spawn_points(gc, team);
    const auto on_side = [&](const engine::Handle<engine::Transform>& p) {
      return std::find(side.begin(), side.end(), p.get()) != side.end();
    };
    // Erases the oldest entry of this side only: both teams' picks share one list, and the other
    // side's order must survive.
    const auto drop_oldest_on_side = [&] {
      if (const auto oldest = std::find_if(recent.begin(), recent.end(), on_side); oldest != recent.end())
        recent.erase(oldest);
    };
    std::vector<engine::Transform*> ordered;
    for (const auto& point : free_points)
      if (on_side(point)) ordered.push_back(point.get());
    for (engine::Transform* point : ordered) {
      const engine::Handle<engine::Transform> handle(point);
      if (is_recent(handle)) continue;
      recent.push_back(handle);
      // After a pick the side keeps at most two fewer recent entries than it has free points. With
      // five, A to E, and an empty list, the limit is 3: the fourth pick records D and drops A, so
      // the fifth returns A. With one or two the limit is 0.
      const std::size_t keep = ordered.size() - std::min<std::size_t>(ordered.size(), 2);
      if (std::size_t(std::count_if(recent.begin(), recent.end(), on_side)) > keep) drop_oldest_on_side();
      return point;
    }
    // Reached when every free point on the side is recent; the front one is reused without being
    // recorded again.
    if (ordered.size() > 2) {
      drop_oldest_on_side();
      return ordered.front();
    }
    if (side.empty()) return nullptr;
    const int k = side.size() == 1 ? 0 : random.range(0, int(side.size()) - 1);
    return side[size_t(k)];
  }
  for (const auto& point : free_points) {
    if (is_recent(point)) continue;
    // Recorded before the handle is resolved, so a point that no longer exists counts as used and
    // the scan moves on.
    recent.push_back(point);
    if (recent.size() > free_points.size() - std::min<size_t>(free_points.size(), 2) && !recent.empty())
      recent.erase(recent.begin());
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

bool tank_stands_near(const engine::Scene& scene, engine::Vec3 point, const engine::GameObject* except) {
  constexpr float kClearance = 4;
  // Height is ignored: a tank 3 units off along x is near whatever its y, while one exactly 4 off
  // is not.
  const auto near = [&](const engine::Component& c) {
    const engine::Vec3 at = c.transform().position();
    return &c.game_object() != except && engine::Vec3(at.x - point.x, 0, at.z - point.z).length() < kClearance;
  };
  for (const Player* p : scene.find_components<Player>())
    if (near(*p)) return true;
  for (const EnemyTank* e : scene.find_components<EnemyTank>())
    if (near(*e)) return true;
  return false;
}

engine::Transform* choose_free_spawn_point(GameControl& gc, engine::Random& random, const engine::GameObject& tank) {
  engine::Transform* first = nullptr;
  const engine::Scene* scene = tank.scene();
  // Runs at least once even when spawnPoints is empty, since SpawnsNotInUse may still yield a
  // point. Without a scene there is nothing to test against, so the first pick is returned.
  for (std::size_t i = 0; i < std::max<std::size_t>(gc.spawnPoints.size(), 1); ++i) {
    engine::Transform* spawn = choose_spawn_point(gc, random, team_of(tank));
    if (!spawn) return first;
    if (!first) first = spawn;
    if (!scene || !tank_stands_near(*scene, spawn->position(), &tank)) return spawn;
  }
  return first;
}

std::vector<int> spawn_sides(const std::vector<engine::Vec3>& points) {
  std::vector<int> sides(points.size(), 1);
  if (points.size() < 2) return sides;
  float min_x = points[0].x, max_x = points[0].x, min_z = points[0].z, max_z = points[0].z;
  for (const engine::Vec3& p : points) {
    min_x = std::min(min_x, p.x), max_x = std::max(max_x, p.x);
    min_z = std::min(min_z, p.z), max_z = std::max(max_z, p.z);
  }
  const bool along_x = max_x - min_x >= max_z - min_z;
  std::vector<std::size_t> order(points.size());
  std::iota(order.begin(), order.end(), std::size_t(0));
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return along_x ? points[a].x < points[b].x : points[a].z < points[b].z;
  });
  const std::size_t first_half = (points.size() + 1) / 2;
  // `order` holds indices, so the sides land in the callers' order: x values 10, 0, 30, 20 sort to
  // indices 1, 0, 3, 2, and the result is 1, 1, 2, 2.
  for (std::size_t i = first_half; i < order.size(); ++i) sides[order[i]] = 2;
  return sides;
}

std::vector<engine::Transform*> side_spawn_points(const GameControl& gc, int team) {
  std::vector<engine::Transform*> live;
  for (const auto& point : gc.spawnPoints)
    if (engine::Transform* t = point.get()) live.push_back(t);
  // A lone live marker serves either team, which would otherwise leave team 2 with none.
  if (team == kNoTeam || live.size() < 2) return live;
  std::vector<engine::Vec3> positions;
  for (const engine::Transform* t : live) positions.push_back(t->position());
  const std::vector<int> sides = spawn_sides(positions);
  std::vector<engine::Transform*> side;
  for (std::size_t i = 0; i < live.size(); ++i)
    if (sides[i] == team) side.push_back(live[i]);
  return side;
}

}  // namespace game

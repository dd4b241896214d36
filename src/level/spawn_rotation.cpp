#include "level/spawn_rotation.h"

#include <algorithm>

#include "level/enemy_tank.h"
#include "level/game_control.h"
#include "level/player.h"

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
  for (std::size_t i = 0; i < std::max<std::size_t>(gc.spawnPoints.size(), 1); ++i) {
    engine::Transform* spawn = choose_spawn_point(gc, random);
    if (!spawn) return first;
    if (!first) first = spawn;
    if (!scene || !tank_stands_near(*scene, spawn->position(), &tank)) return spawn;
  }
  return first;
}

}  // namespace game

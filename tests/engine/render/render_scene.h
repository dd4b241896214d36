// A small level for the rendering tests and benchmarks: hills, a red tank in front of
// the camera, a sun, and optionally a crowd of tanks, shells and trees.
#pragma once

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/math/random.h"
#include "engine/render/camera.h"
#include "engine/render/particle_effect.h"
#include "engine/render/text_mesh.h"
#include "engine/render/light.h"
#include "engine/render/mesh_generators.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/terrain.h"

namespace render_test {

inline const engine::Color kTankRed{0.86f, 0.16f, 0.12f};

struct TestLevel {
  engine::GameObject* terrain = nullptr;
  engine::GameObject* tank = nullptr;
  engine::GameObject* camera = nullptr;
  engine::GameObject* sun = nullptr;
};

// A tank standing on the ground at (x, z), facing `yaw` degrees.
inline engine::GameObject* add_tank(engine::Scene& scene, engine::Terrain& ground, engine::Vec3 at, float yaw,
                                    engine::Color color, const char* name = "Tank") {
  using namespace engine;
  GameObject* tank = scene.create_object(name);
  tank->transform().set_position({at.x, ground.sample_height(at), at.z});
  tank->transform().set_euler_angles({0, yaw, 0});
  GameObject* model = scene.create_object("NewTank", tank);
  model->add_component<MeshRenderer>()->mesh = meshes::tank(meshes::TankPart::Hull, color);
  GameObject* barrel = scene.create_object("Barrel", model);
  barrel->transform().set_local_position(meshes::tank_barrel_pivot());
  barrel->transform().set_local_euler_angles({0, 90, 0});
  barrel->add_component<MeshRenderer>()->mesh = meshes::tank(meshes::TankPart::Barrel, color);
  return tank;
}

// The camera looks at the tank from behind and above, `distance` metres away.
// With `flat` ground (for far views) the terrain is a plain 500 m square.
inline TestLevel build_level(engine::Scene& scene, float tank_distance = 11.0f, bool flat = false) {
  using namespace engine;
  TestLevel level;
  level.terrain = scene.create_object("Terrain");
  auto* terrain = level.terrain->add_component<Terrain>();
  if (flat) {
    level.terrain->transform().set_position({-250, 0, -250});
    terrain->data = std::make_shared<TerrainData>(33, Vec3{500, 10, 500});
  } else {
    level.terrain->transform().set_position({-100, 0, -100});
    terrain->data = TerrainData::generate_hills(65, {200, 9, 200}, 7);
  }

  level.sun = scene.create_object("Sun");
  level.sun->transform().set_euler_angles({35, 75, 0});
  auto* light = level.sun->add_component<Light>();
  light->intensity = 1.1f;

  // The camera sits at the origin's edge and looks along +Z, down a little.
  level.camera = scene.create_object("Main Camera");
  level.camera->set_tag("MainCamera");
  const float ground = terrain->sample_height({0, 0, 0});
  level.camera->transform().set_position({0, ground + 4.0f, 0});
  level.camera->transform().set_euler_angles({14, 0, 0});
  level.camera->add_component<Camera>();

  const Vec3 ahead = level.camera->transform().position() + level.camera->transform().forward() * tank_distance;
  level.tank = add_tank(scene, *terrain, ahead, 30, kTankRed);
  // Aim the camera straight at the tank's turret so that it sits in the middle.
  const Vec3 target = level.tank->transform().position() + Vec3{0, 0.8f, 0};
  level.camera->transform().look_at(target);
  return level;
}

// A level-sized crowd on a 200 m hill level: tanks in several colours, shells in the air,
// trees and rocks, two point lights besides the sun, and a camera high behind the middle
// looking down like the follow camera.
struct Crowd {
  int tanks = 30, shells = 60, trees = 200, rocks = 40, point_lights = 2;
};

inline TestLevel build_crowded_level(engine::Scene& scene, const Crowd& crowd = {}) {
  using namespace engine;
  TestLevel level = build_level(scene);
  auto* ground = level.terrain->get_component<Terrain>();
  Random rng(2024);
  const Color colours[] = {{0.22f, 0.48f, 0.88f}, {0.86f, 0.16f, 0.12f}, {0.95f, 0.62f, 0.10f},
                           {0.55f, 0.25f, 0.75f}, {0.15f, 0.65f, 0.60f}, {0.92f, 0.85f, 0.25f}};
  auto spot = [&](float margin) { return Vec3{rng.range(-100 + margin, 100 - margin), 0, rng.range(-100 + margin, 100 - margin)}; };
  for (int i = 1; i < crowd.tanks; ++i) {
    GameObject* t = add_tank(scene, *ground, spot(10), rng.range(0.0f, 360.0f), colours[i % 6], "Enemy");
    if (i < 6) {
      GameObject* tag = scene.create_object("NameTag", t);
      tag->transform().set_local_position({0, 2.6f, 0});
      auto* text = tag->add_component<TextMesh>();
      text->text = "Bot_" + std::to_string(i);
      text->color = colours[i % 6];
    }
  }
  const MeshRef shell = meshes::shell(0.5f, {0.95f, 0.8f, 0.35f});
  for (int i = 0; i < crowd.shells; ++i) {
    GameObject* s = scene.create_object("Bullet");
    Vec3 p = spot(5);
    p.y = ground->sample_height(p) + rng.range(0.8f, 3.0f);
    s->transform().set_position(p);
    s->transform().set_euler_angles({0, rng.range(0.0f, 360.0f), 0});
    s->add_component<MeshRenderer>()->mesh = shell;
  }
  MeshRef pines[4], rounds[4], rocks[4];
  for (std::uint32_t k = 0; k < 4; ++k) {
    pines[k] = meshes::tree(k + 1, meshes::TreeStyle::Pine, 5.5f + float(k));
    rounds[k] = meshes::tree(k + 11, meshes::TreeStyle::Round, 5.0f + float(k) * 0.7f);
    rocks[k] = meshes::rock(k + 21, 1.2f + float(k) * 0.5f, {0.6f, 0.58f, 0.55f});
  }
  // Scenery keeps clear of the player's tank, which the camera looks at.
  const Vec3 player_at = level.tank->transform().position();
  auto open_spot = [&] {
    for (;;) {
      const Vec3 p = spot(2);
      if ((Vec3{p.x, 0, p.z} - Vec3{player_at.x, 0, player_at.z}).length() > 9) return p;
    }
  };
  for (int i = 0; i < crowd.trees; ++i) {
    GameObject* t = scene.create_object("Tree");
    const Vec3 p = open_spot();
    t->transform().set_position({p.x, ground->sample_height(p) - 0.2f, p.z});
    t->transform().set_euler_angles({0, rng.range(0.0f, 360.0f), 0});
    t->add_component<MeshRenderer>()->mesh = (i % 3 == 0) ? rounds[i % 4] : pines[i % 4];
  }
  for (int i = 0; i < crowd.rocks; ++i) {
    GameObject* r = scene.create_object("Rock");
    const Vec3 p = open_spot();
    r->transform().set_position({p.x, ground->sample_height(p), p.z});
    r->transform().set_euler_angles({0, rng.range(0.0f, 360.0f), 0});
    r->add_component<MeshRenderer>()->mesh = rocks[i % 4];
  }
  for (int i = 0; i < crowd.point_lights; ++i) {
    GameObject* lamp = scene.create_object("Lamp");
    const Vec3 p = spot(20);
    lamp->transform().set_position({p.x, ground->sample_height(p) + 3, p.z});
    auto* l = lamp->add_component<Light>();
    l->type = LightType::Point;
    l->color = {1.0f, 0.7f, 0.35f};
    l->intensity = 2;
    l->range = 14;
  }
  // The camera of play: high behind the player's tank, looking down at it.
  const Vec3 player = level.tank->transform().position();
  level.camera->transform().set_position(player + Vec3{0, 24, -26});
  level.camera->transform().look_at(player + Vec3{0, 0, 6});
  return level;
}

}  // namespace render_test

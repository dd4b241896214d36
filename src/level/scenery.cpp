#include "level/scenery.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/log/log.h"
#include "engine/physics/collider.h"
#include "engine/render/mesh_generators.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/terrain.h"

namespace game {

namespace {

// The terrain last found, per engine: every snapped piece and wall asks while a level is
// built, and a walk over the whole scene for each of them made loading a level quadratic.
struct FoundTerrain {
  const engine::Scene* scene = nullptr;
  engine::Handle<engine::Terrain> terrain;
};

// The level's terrain; it may come later in the scene than the object asking.
engine::Terrain* level_terrain(engine::GameObject& asking) {
  engine::Scene* scene = asking.scene();
  if (!scene || !scene->engine()) return nullptr;
  FoundTerrain& found = scene->engine()->local<FoundTerrain>();
  if (engine::Terrain* t = found.terrain.get(); t && found.scene == scene && t->game_object().scene() == scene) return t;
  const auto terrains = scene->find_components<engine::Terrain>(true);
  if (terrains.empty()) return nullptr;
  found = {scene, terrains.front()};
  return terrains.front();
}

// A wall segment sinks this far below the lowest ground under it.
constexpr float kWallFooting = 1;

struct GroundSpan {
  float low = 1e9f, high = -1e9f;
};

// The lowest and highest ground under a strip of a wall: `length` along `along` around
// `middle` (in the wall's frame), sampled every metre or so along both of its faces.
GroundSpan ground_under(const engine::Terrain& terrain, const engine::Transform& wall, engine::Vec3 middle,
                        engine::Vec3 along, float length, engine::Vec3 across, float thickness) {
  GroundSpan span;
  const int samples = std::max(2, int(std::ceil(length)) + 1);
  for (int k = 0; k < samples; ++k)
    for (float side : {-0.5f, 0.5f}) {
      const float a = -length * 0.5f + length * float(k) / float(samples - 1);
      const float ground = terrain.sample_height(wall.transform_point(middle + along * a + across * (side * thickness)));
      span.low = std::min(span.low, ground);
      span.high = std::max(span.high, ground);
    }
  return span;
}

// The authored wall's colour, which its mesh carries in its vertices.
engine::Color painted(const engine::MeshRenderer& drawn) {
  if (!drawn.mesh || drawn.mesh->vertices().empty()) return engine::Color::white();
  return engine::unpack_rgba8(drawn.mesh->vertices().front().color);
}

}  // namespace

void GroundTerrain::on_create() {
  auto* terrain = game_object().get_component<engine::Terrain>();
  auto* field = game_object().get_component<engine::HeightFieldCollider>();
  if (!terrain || !terrain->data || !field) {
    engine::log_error("GroundTerrain on " + name() + " needs a Terrain with data and a HeightFieldCollider");
    return;
  }
  const engine::TerrainData& data = *terrain->data;
  const engine::Vec3 size = data.size();
  std::vector<float> normalized;
  normalized.reserve(data.heights().size());
  for (float h : data.heights()) normalized.push_back(size.y > 0 ? h / size.y : 0.0f);
  field->set_resolution(data.resolution());
  field->set_size(size);
  field->set_heights(std::move(normalized));
}

void SnapToGround::on_create() {
  engine::Terrain* terrain = level_terrain(game_object());
  if (!terrain) return;
  engine::Vec3 p = transform().position();
  float ground = terrain->sample_height(p);
  // Rings every metre out to the radius, a point every metre or so around each.
  for (float r = 1; radius > 0 && r <= radius + 0.5f; r += 1) {
    const float ring = std::min(r, radius);
    const int around = std::max(8, int(std::ceil(2 * 3.14159265f * ring)));
    for (int k = 0; k < around; ++k) {
      const float a = 2 * 3.14159265f * float(k) / float(around);
      ground = std::max(ground, terrain->sample_height(p + engine::Vec3(std::cos(a), 0, std::sin(a)) * ring));
    }
  }
  p.y = ground + height;
  transform().set_position(p);
}

void BoundaryWall::on_create() {
  auto* box = game_object().get_component<engine::BoxCollider>();
  engine::Terrain* terrain = level_terrain(game_object());
  if (!box || !terrain) {
    engine::log_error("BoundaryWall on " + name() + " needs a BoxCollider and a terrain");
    return;
  }
  auto* drawn = game_object().get_component<engine::MeshRenderer>();
  const engine::Vec3 size = box->size();
  // The wall runs along the longer of its box's sides.
  const bool along_x = size.x >= size.z;
  const float length = along_x ? size.x : size.z, thickness = along_x ? size.z : size.x;
  const engine::Vec3 along = along_x ? engine::Vec3(1, 0, 0) : engine::Vec3(0, 0, 1);
  const engine::Vec3 across = along_x ? engine::Vec3(0, 0, 1) : engine::Vec3(1, 0, 0);
  const int count = std::max(1, int(std::ceil(length / std::max(segment_length, 0.5f))));
  const float piece = length / float(count);
  const engine::Vec3 base(box->center().x, 0, box->center().z);
  const engine::Vec3 footprint = along * piece + across * thickness;
  for (int i = 0; i < count; ++i) {
    const engine::Vec3 middle = base + along * (-length * 0.5f + piece * (float(i) + 0.5f));
    const GroundSpan ground = ground_under(*terrain, transform(), middle, along, piece, across, thickness);
    engine::GameObject* segment = game_object().scene()->create_object(name() + " " + std::to_string(i + 1), &game_object());
    segment->set_tag(game_object().tag());
    segment->set_layer(game_object().layer());
    segment->set_static(game_object().is_static());
    // A segment's origin is the middle of its drawn part (box meshes are centred); its
    // collider reaches higher. Heights are the world's: walls stand upright.
    const float bottom = ground.low - kWallFooting;
    const float solid = ground.high + height - bottom, shown = ground.high + shown_height - bottom;
    segment->transform().set_local_position(middle);
    engine::Vec3 p = segment->transform().position();
    p.y = bottom + shown * 0.5f;
    segment->transform().set_position(p);
    auto* collider = segment->add_component<engine::BoxCollider>();
    collider->set_size(footprint + engine::Vec3(0, solid, 0));
    collider->set_center({0, (solid - shown) * 0.5f, 0});
    collider->set_friction(box->friction());
    if (drawn && drawn->enabled()) {
      auto* look = segment->add_component<engine::MeshRenderer>();
      look->mesh = engine::meshes::box(footprint + engine::Vec3(0, shown, 0), painted(*drawn));
      look->color = drawn->color;
      look->cast_shadows = drawn->cast_shadows;
      look->receive_shadows = drawn->receive_shadows;
    }
  }
  box->set_enabled(false);
  if (drawn) drawn->set_enabled(false);
}

void Spin::on_frame() {
  transform().rotate(engine::Vec3(0, speed * float(engine().clock().frame_time()), 0));
}

}  // namespace game

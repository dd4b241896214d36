#include "level/scenery.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/render/terrain.h"

namespace game {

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
  // The terrain may come later in the scene than this object: look among all objects.
  const auto terrains = game_object().scene()->find_components<engine::Terrain>(true);
  if (terrains.empty()) return;
  engine::Terrain* terrain = terrains.front();
  engine::Vec3 p = transform().position();
  p.y = terrain->sample_height(p) + height;
  transform().set_position(p);
}

void Spin::on_frame() {
  transform().rotate(engine::Vec3(0, speed * float(engine::game_clock().frame_time()), 0));
}

}  // namespace game

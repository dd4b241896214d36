/*
 * Ties the navigation world to the engine's scene events and frame, and forwards queries to it. A
 * scene's mesh is built at load when something needs it, otherwise on the first frame that has an
 * agent, and is dropped when the scene unloads.
 */
#include "engine/nav/nav_system.h"

#include "engine/core/engine.h"
#include "engine/nav/internal/nav_world.h"
#include "engine/nav/nav_settings.h"

namespace engine {

NavSystem::NavSystem() : world_(std::make_unique<nav_internal::NavWorld>(*this)) {}

// Defined here, where NavWorld is complete; the header only declares it, and unique_ptr needs the
// full type to delete it.
NavSystem::~NavSystem() = default;

void NavSystem::added() { world_->adopt(engine().scene()); }

void NavSystem::scene_loaded(Scene& scene) {
  // Agents are adopted first so that has_agents below counts this scene's own.
  world_->adopt(scene);
  // Scenes without agents or navigation settings (the boot screen, the lobby) need no mesh;
  // one is built when the first agent appears.
  if (world_->has_agents() || scene.find_component<NavSettings>()) world_->build(scene);
}

void NavSystem::scene_unloading(Scene&) { world_->drop_mesh(); }

void NavSystem::animate(double dt) {
  Scene& scene = engine().scene();
  // Runs before the update and even when dt is 0, so a paused game still gets its mesh.
  if (world_->has_agents() && !world_->built_for(&scene)) world_->build(scene);
  if (dt > 0) world_->update(dt);
}

NavSystem::BuildReport NavSystem::build() {
  // Without an engine there is no scene to build, and the default report has ok false.
  if (!has_engine()) return {};
  return world_->build(engine().scene());
}

const NavSystem::BuildReport& NavSystem::last_build() const { return world_->last_build(); }
bool NavSystem::has_mesh() const { return world_->has_mesh(); }
void NavSystem::set_cache_folder(std::filesystem::path folder) { world_->set_cache_override(std::move(folder)); }
void NavSystem::set_build_threads(int threads) { world_->set_build_threads(threads); }

std::filesystem::path NavSystem::cache_folder() const {
  const NavSettings* settings = has_engine() ? engine().scene().find_component<NavSettings>() : nullptr;
  return world_->cache_folder(settings);
}

std::optional<Vec3> NavSystem::sample_position(Vec3 point, float max_distance) const {
  return world_->sample_position(point, max_distance);
}

NavPathStatus NavSystem::find_path(Vec3 from, Vec3 to, float search_distance, std::vector<Vec3>* corners) const {
  return world_->find_path(from, to, search_distance, corners);
}

}  // namespace engine

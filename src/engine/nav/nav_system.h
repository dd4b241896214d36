// The navigation system: builds the scene's navigation mesh from its static geometry
// (or loads it from the cache when that geometry was built before), and moves the
// navigation agents over it once per frame, after the frame's behaviours.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/system.h"
#include "engine/math/vec.h"
#include "engine/nav/nav_types.h"

namespace engine {

namespace nav_internal {
class NavWorld;
}

class NavSystem final : public System {
 public:
  NavSystem();
  ~NavSystem() override;
  NavSystem(const NavSystem&) = delete;
  NavSystem& operator=(const NavSystem&) = delete;

  const char* name() const override { return "navigation"; }
  void added() override;                        // takes in the agents enabled before it came
  void scene_loaded(Scene& scene) override;     // builds or loads the scene's mesh
  void scene_unloading(Scene& scene) override;  // drops it
  void animate(double dt) override;             // moves the agents

  struct BuildReport {
    bool ok = false;          // a mesh exists (it may have no polygon if nothing is walkable)
    bool from_cache = false;  // read from the cache, not built
    double seconds = 0;       // wall time of the build or load
    int tiles = 0;
    int polygons = 0;
    std::filesystem::path cache_file;  // empty when caching is off
  };
  // Builds the mesh of the active scene now (from the cache when it holds the same
  // geometry and settings). Scenes that load build by themselves; scenes built in code
  // get theirs when the first agent needs it, or by calling this.
  BuildReport build();
  const BuildReport& last_build() const;
  bool has_mesh() const;

  // Overrides NavSettings.cache_folder and the default; empty: no override.
  void set_cache_folder(std::filesystem::path folder);
  // How many threads build a mesh's tiles: 0 (the default) takes the machine's cores, at
  // most 8. For benchmarks that measure smaller machines.
  void set_build_threads(int threads);
  // The folder in use for the active scene's settings; empty when caching is off.
  std::filesystem::path cache_folder() const;

  // The nearest mesh point within `max_distance` of `point`, if any.
  std::optional<Vec3> sample_position(Vec3 point, float max_distance) const;
  // A path over the mesh from the mesh point nearest `from` to the one nearest `to` (each
  // looked for within `search_distance`): Complete when it reaches `to`, Partial when it
  // ends as near as the mesh allows, Invalid when either end has no mesh near. `corners`,
  // when given, receives the path's turning points from start to end.
  NavPathStatus find_path(Vec3 from, Vec3 to, float search_distance = 2.0f,
                          std::vector<Vec3>* corners = nullptr) const;

  // For the navigation components.
  nav_internal::NavWorld& world() { return *world_; }

 private:
  std::unique_ptr<nav_internal::NavWorld> world_;
};

}  // namespace engine

// Scene-wide navigation settings, kept on an ordinary scene object: the agent size the
// navigation mesh is built for, the voxel resolution of the build, which layers count
// as walkable geometry, and where built meshes are cached.
#pragma once

#include <string>

#include "engine/core/component.h"
#include "engine/core/registry.h"

namespace engine {

class NavSettings final : public Component {
 public:
  static constexpr int kDefaultCrowdRate = 30;

  // The agent the mesh is built for: the mesh keeps this far from walls and edges.
  float agent_radius() const { return agent_radius_; }
  void set_agent_radius(float metres);
  float agent_height() const { return agent_height_; }
  void set_agent_height(float metres);
  // The highest step an agent walks up, and the steepest slope in degrees.
  float agent_climb() const { return agent_climb_; }
  void set_agent_climb(float metres);
  float agent_slope() const { return agent_slope_; }
  void set_agent_slope(float degrees);
  // Voxel size across and up; 0 picks one from the agent radius (half of it).
  float cell_size() const { return cell_size_; }
  void set_cell_size(float metres);
  float cell_height() const { return cell_height_; }
  void set_cell_height(float metres);
  // Tile edge in voxels; the mesh is built tile by tile, in parallel.
  int tile_size() const { return tile_size_; }
  void set_tile_size(int voxels);
  // Walkable islands smaller than this (square metres) are dropped.
  float min_region_area() const { return min_region_area_; }
  void set_min_region_area(float square_metres);
  // Layers whose static colliders are walkable geometry.
  int layer_mask() const { return layer_mask_; }
  void set_layer_mask(int mask) { layer_mask_ = mask; }
  // How many times a second the crowd of agents is stepped; between steps each agent's
  // object glides from its last step's position towards its new one. Steering a crowd
  // costs the same at any frame rate this way; 0 steps it every frame.
  int crowd_rate() const { return crowd_rate_; }
  void set_crowd_rate(int steps_per_second);
  // Where built meshes are kept; empty: "cache/navmesh" in the profile.
  std::string cache_folder() const { return cache_folder_; }
  void set_cache_folder(std::string folder) { cache_folder_ = std::move(folder); }

  static void describe(ClassBuilder<NavSettings>& c);

 private:
  float checked(const char* field, float value, float low, float high, float fallback) const;

  float agent_radius_ = 0.5f;
  float agent_height_ = 2.0f;
  float agent_climb_ = 0.4f;
  float agent_slope_ = 45.0f;
  float cell_size_ = 0;
  float cell_height_ = 0;
  int tile_size_ = 64;
  float min_region_area_ = 2.0f;
  int layer_mask_ = -1;
  int crowd_rate_ = kDefaultCrowdRate;
  std::string cache_folder_;
};

}  // namespace engine

// A built navigation mesh with its query object, and the Recast build that makes one.
// Internal to the navigation module.
#pragma once

#include <memory>
#include <string>

#include "engine/nav/internal/nav_geometry.h"
#include "engine/nav/internal/recast.h"

namespace engine::nav_internal {

// What the build needs, already checked and in metres and degrees.
struct BuildConfig {
  float agent_radius = 0.5f, agent_height = 2.0f, agent_climb = 0.4f, agent_slope = 45.0f;
  float cell_size = 0.25f, cell_height = 0.125f;
  int tile_size = 64;
  float min_region_area = 2.0f;
  void add_to(Hasher& h) const;
};

class NavMesh {
 public:
  NavMesh();
  ~NavMesh();
  NavMesh(const NavMesh&) = delete;
  NavMesh& operator=(const NavMesh&) = delete;

  // Sets up an empty tiled mesh; false (with `error`) when Detour refuses.
  bool init(const dtNavMeshParams& params, std::string& error);
  // Takes ownership of tile data made by dtCreateNavMeshData (or read from a cache).
  bool add_tile(unsigned char* data, int size, std::string& error);
  bool finish(std::string& error);  // readies the query object

  dtNavMesh& mesh() { return *mesh_; }
  const dtNavMesh& mesh() const { return *mesh_; }
  dtNavMeshQuery& query() const { return *query_; }
  const dtQueryFilter& filter() const { return filter_; }
  int tile_count() const;
  int polygon_count() const;
  // The box the mesh's tiles cover.
  float bmin[3] = {0, 0, 0}, bmax[3] = {0, 0, 0};

 private:
  dtNavMesh* mesh_;
  dtNavMeshQuery* query_;
  dtQueryFilter filter_;
};

// Builds the mesh tile by tile, on `thread_limit` threads (0: the machine's cores, at most 8).
// Null (with `error`) when Recast or Detour fail; a mesh without tiles when nothing in
// the geometry is walkable.
std::unique_ptr<NavMesh> build_nav_mesh(const NavGeometry& geometry, const BuildConfig& config, int thread_limit,
                                        std::string& error);

}  // namespace engine::nav_internal

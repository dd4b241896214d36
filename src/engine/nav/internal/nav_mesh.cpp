/*
 * Builds a Detour navigation mesh from collider triangles and wraps it with the query and filter
 * that search it. build_nav_mesh converts the settings to Recast's units, divides the ground plane
 * into square tiles, hands each tile the triangles that reach it and runs build_tile on worker
 * threads; the calling thread then adds the finished tiles one by one. A NavMesh has to be set up
 * in that order: init, add_tile per tile, then finish, which readies the query and takes the
 * bounds from the tiles present. Failures come back as text in `error`.
 */
#include "engine/nav/internal/nav_mesh.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iomanip>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace engine::nav_internal {

namespace {

constexpr unsigned short kWalkable = 1;  // the polygon flag every walkable polygon gets
constexpr int kMaxVertsPerPoly = 6;

// Recast's context for one worker: keeps the first error Recast reports.
class BuildContext final : public rcContext {
 public:
  // True switches logging on; with it off Recast would not call doLog, and `error` would stay
  // empty.
  BuildContext() : rcContext(true) {}
  std::string error;

 protected:
  void doLog(const rcLogCategory category, const char* message, const int length) override {
    if (category == RC_LOG_ERROR && error.empty()) error.assign(message, size_t(std::max(length, 0)));
  }
};

// Deleter with the free function as a template argument, so that each early return in build_tile
// releases what was allocated before it.
template <class T, void (*Free)(T*)>
struct Freed {
  void operator()(T* p) const { Free(p); }
};
using HeightfieldPtr = std::unique_ptr<rcHeightfield, Freed<rcHeightfield, rcFreeHeightField>>;
using CompactPtr = std::unique_ptr<rcCompactHeightfield, Freed<rcCompactHeightfield, rcFreeCompactHeightfield>>;
using ContoursPtr = std::unique_ptr<rcContourSet, Freed<rcContourSet, rcFreeContourSet>>;
using PolyMeshPtr = std::unique_ptr<rcPolyMesh, Freed<rcPolyMesh, rcFreePolyMesh>>;
using DetailPtr = std::unique_ptr<rcPolyMeshDetail, Freed<rcPolyMeshDetail, rcFreePolyMeshDetail>>;

rcConfig recast_config(const BuildConfig& c, const NavGeometry& g) {
  rcConfig cfg{};
  cfg.cs = c.cell_size;
  cfg.ch = c.cell_height;
  cfg.walkableSlopeAngle = c.agent_slope;
  // Rounded against the agent: height and radius up, climb down. With cells of 0.25, a height of
  // 1.8 takes 8 cells, a climb of 0.6 only 2 and a radius of 0.6 takes 3, so rounding never opens
  // a way the agent can't fit through.
  cfg.walkableHeight = int(std::ceil(c.agent_height / cfg.ch));
  cfg.walkableClimb = int(std::floor(c.agent_climb / cfg.ch));
  cfg.walkableRadius = int(std::ceil(c.agent_radius / cfg.cs));
  cfg.maxEdgeLen = int(12.0f / cfg.cs);
  cfg.maxSimplificationError = 1.3f;
  // Region areas are set in square world units and Recast counts cells, hence the division by the
  // area of one cell.
  cfg.minRegionArea = std::max(1, int(c.min_region_area / (cfg.cs * cfg.cs)));
  cfg.mergeRegionArea = std::max(cfg.minRegionArea, int(20.0f / (cfg.cs * cfg.cs)));
  cfg.maxVertsPerPoly = kMaxVertsPerPoly;
  cfg.tileSize = c.tile_size;
  // The border lets erosion and region building see past the tile's edge, so that neighbouring
  // tiles meet. A radius of 3 cells gives a border of 6, and a 64-cell tile is then built on a
  // grid of 76 by 76.
  cfg.borderSize = cfg.walkableRadius + 3;
  cfg.width = cfg.tileSize + cfg.borderSize * 2;
  cfg.height = cfg.width;
  cfg.detailSampleDist = cfg.cs * 8.0f;
  cfg.detailSampleMaxError = cfg.ch;
  rcVcopy(cfg.bmin, g.bmin);
  rcVcopy(cfg.bmax, g.bmax);
  cfg.bmin[1] -= cfg.ch;  // room below the lowest floor
  cfg.bmax[1] += c.agent_height;
  return cfg;
}

struct TileJob {
  int x = 0, z = 0;
  std::vector<int> triangles;  // vertex indices, three per triangle
  // Allocated by dtCreateNavMeshData and owned by the job until add_tile takes it. Null with an
  // empty `error` means a tile without walkable ground, which is not a failure.
  unsigned char* data = nullptr;
  int size = 0;
  std::string error;
};

// Runs on several threads at once without a lock: it reads the shared geometry and settings and
// writes only to its own job.
void build_tile(const NavGeometry& geometry, const BuildConfig& config, const rcConfig& base, TileJob& job) {
  BuildContext ctx;
  rcConfig cfg = base;
  const float tile = float(cfg.tileSize) * cfg.cs;
  // Only x and z are narrowed to the tile and its border. The height range stays that of the whole
  // mesh, so all tiles measure heights from the same base.
  cfg.bmin[0] = base.bmin[0] + float(job.x) * tile - float(cfg.borderSize) * cfg.cs;
  cfg.bmin[2] = base.bmin[2] + float(job.z) * tile - float(cfg.borderSize) * cfg.cs;
  cfg.bmax[0] = base.bmin[0] + float(job.x + 1) * tile + float(cfg.borderSize) * cfg.cs;
  cfg.bmax[2] = base.bmin[2] + float(job.z + 1) * tile + float(cfg.borderSize) * cfg.cs;
  const int tri_count = int(job.triangles.size() / 3);
  if (tri_count == 0) return;
  auto fail = [&](const char* stage) {
    job.error = std::string(stage) + (ctx.error.empty() ? "" : ": " + ctx.error);
  };

  HeightfieldPtr solid(rcAllocHeightfield());
  if (!solid || !rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
    return fail("height field");
  // Zero is Recast's unwalkable area. The marking call raises only the triangles within the slope
  // limit, and the steep ones are still rasterised, as obstacles.
  std::vector<unsigned char> areas(size_t(tri_count), 0);
  rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, geometry.vertices.data(), geometry.vertex_count(),
                          job.triangles.data(), tri_count, areas.data());
  if (!rcRasterizeTriangles(&ctx, geometry.vertices.data(), geometry.vertex_count(), job.triangles.data(), areas.data(),
                            tri_count, *solid, cfg.walkableClimb))
    return fail("rasterising");
  // The order matters: the first filter makes low obstacles such as kerbs walkable, and the next
  // two then take away ledges and spans without enough headroom, including any it has just added.
  rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
  rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
  rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);

  CompactPtr compact(rcAllocCompactHeightfield());
  if (!compact || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *compact))
    return fail("compact height field");
  solid.reset();
  // Erosion comes before the distance field and the regions, which are computed from the area that
  // is left. It keeps the agent's centre a radius away from walls and drops.
  if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *compact)) return fail("erosion");
  if (!rcBuildDistanceField(&ctx, *compact)) return fail("distance field");
  if (!rcBuildRegions(&ctx, *compact, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea)) return fail("regions");

  ContoursPtr contours(rcAllocContourSet());
  if (!contours || !rcBuildContours(&ctx, *compact, cfg.maxSimplificationError, cfg.maxEdgeLen, *contours))
    return fail("contours");
  if (contours->nconts == 0) return;  // nothing walkable here
  PolyMeshPtr polys(rcAllocPolyMesh());
  if (!polys || !rcBuildPolyMesh(&ctx, *contours, cfg.maxVertsPerPoly, *polys)) return fail("polygons");
  DetailPtr detail(rcAllocPolyMeshDetail());
  if (!detail ||
      !rcBuildPolyMeshDetail(&ctx, *polys, *compact, cfg.detailSampleDist, cfg.detailSampleMaxError, *detail))
    return fail("detail mesh");
  if (polys->npolys == 0) return;
  // Vertex indices are 16-bit and 0xffff marks an unused polygon corner, so it can't also be a
  // vertex.
  if (polys->nverts >= 0xffff) return fail("polygons (too many vertices in one tile; lower tile_size)");

  for (int i = 0; i < polys->npolys; ++i) {
    // Detour looks up travel cost by area id, so ordinary ground is moved from Recast's walkable
    // id to area 0.
    if (polys->areas[i] == RC_WALKABLE_AREA) polys->areas[i] = 0;
    polys->flags[i] = kWalkable;
  }
  dtNavMeshCreateParams params{};
  params.verts = polys->verts;
  params.vertCount = polys->nverts;
  params.polys = polys->polys;
  params.polyAreas = polys->areas;
  params.polyFlags = polys->flags;
  params.polyCount = polys->npolys;
  params.nvp = polys->nvp;
  params.detailMeshes = detail->meshes;
  params.detailVerts = detail->verts;
  params.detailVertsCount = detail->nverts;
  params.detailTris = detail->tris;
  params.detailTriCount = detail->ntris;
  // Detour takes the agent's size in world units here, not the cell counts held in `cfg`.
  params.walkableHeight = config.agent_height;
  params.walkableRadius = config.agent_radius;
  params.walkableClimb = config.agent_climb;
  params.tileX = job.x;
  params.tileY = job.z;
  params.tileLayer = 0;
  rcVcopy(params.bmin, polys->bmin);
  rcVcopy(params.bmax, polys->bmax);
  params.cs = cfg.cs;
  params.ch = cfg.ch;
  params.buildBvTree = true;
  if (!dtCreateNavMeshData(&params, &job.data, &job.size)) return fail("tile data");
}

// The most tiles one mesh holds (Detour's tile and polygon references share 22 bits).
constexpr int kMaxTiles = 1 << 14;

int next_power_of_two(int v) {
  int p = 1;
  while (p < v) p <<= 1;
  return p;
}
int log2_of(int v) {
  int r = 0;
  while ((1 << (r + 1)) <= v) ++r;
  return r;
}

}  // namespace

// Covers every setting the build reads. A new one that changes the mesh must be added here, or two
// different builds would get the same hash.
void BuildConfig::add_to(Hasher& h) const {
  h.add_value(agent_radius);
  h.add_value(agent_height);
  h.add_value(agent_climb);
  h.add_value(agent_slope);
  h.add_value(cell_size);
  h.add_value(cell_height);
  h.add_value(tile_size);
  h.add_value(min_region_area);
}

// ---- NavMesh ------------------------------------------------------------------------------

NavMesh::NavMesh() : mesh_(dtAllocNavMesh()), query_(dtAllocNavMeshQuery()) {
  // The filter lets a polygon through only if it shares a flag with the include mask, which is why
  // build_tile sets kWalkable on each one.
  filter_.setIncludeFlags(kWalkable);
  filter_.setExcludeFlags(0);
}

NavMesh::~NavMesh() {
  dtFreeNavMeshQuery(query_);
  dtFreeNavMesh(mesh_);
}

bool NavMesh::init(const dtNavMeshParams& params, std::string& error) {
  if (dtStatusFailed(mesh_->init(&params))) {
    error = "the navigation mesh cannot be set up";
    return false;
  }
  return true;
}

// Takes over `data` whatever the outcome: Detour frees it along with the tile, or it is freed here
// on failure. The caller must not use it afterwards.
bool NavMesh::add_tile(unsigned char* data, int size, std::string& error) {
  if (dtStatusFailed(mesh_->addTile(data, size, DT_TILE_FREE_DATA, 0, nullptr))) {
    dtFree(data);
    error = "a tile does not fit the navigation mesh";
    return false;
  }
  return true;
}

bool NavMesh::finish(std::string& error) {
  if (dtStatusFailed(query_->init(mesh_, 4096))) {
    error = "the navigation query cannot be set up";
    return false;
  }
  bool first = true;
  // The const reference is needed: dtNavMesh's non-const getTile is private. Slots without a
  // header hold no tile and are skipped.
  const dtNavMesh& m = *mesh_;
  for (int i = 0; i < m.getMaxTiles(); ++i) {
    const dtMeshTile* tile = m.getTile(i);
    if (!tile || !tile->header) continue;
    for (int axis = 0; axis < 3; ++axis) {
      bmin[axis] = first ? tile->header->bmin[axis] : std::min(bmin[axis], tile->header->bmin[axis]);
      bmax[axis] = first ? tile->header->bmax[axis] : std::max(bmax[axis], tile->header->bmax[axis]);
    }
    first = false;
  }
  return true;
}

int NavMesh::tile_count() const {
  int n = 0;
  const dtNavMesh& m = *mesh_;
  for (int i = 0; i < m.getMaxTiles(); ++i)
    if (const dtMeshTile* t = m.getTile(i); t && t->header) ++n;
  return n;
}

int NavMesh::polygon_count() const {
  int n = 0;
  const dtNavMesh& m = *mesh_;
  for (int i = 0; i < m.getMaxTiles(); ++i)
    if (const dtMeshTile* t = m.getTile(i); t && t->header) n += t->header->polyCount;
  return n;
}

// ---- the build ---------------------------------------------------------------------------

std::unique_ptr<NavMesh> build_nav_mesh(const NavGeometry& geometry, const BuildConfig& config, int thread_limit,
                                        std::string& error) {
  auto mesh = std::make_unique<NavMesh>();
  const rcConfig base = recast_config(config, geometry);
  const float tile = float(base.tileSize) * base.cs;
  // Counted in doubles first: one collider far from the others spans more tiles than an
  // int holds, and the count must be refused before anything is sized by it.
  auto tiles_along = [&](int axis) {
    // A tile of 16 over an extent of 100 gives 7. Flat extents still get one tile, while empty
    // geometry gets none and ends as a mesh without tiles.
    return geometry.empty() ? 0.0 : std::max(1.0, std::ceil((double(geometry.bmax[axis]) - double(geometry.bmin[axis])) / tile));
  };
  const double needed = tiles_along(0) * tiles_along(2);
  if (!(needed <= kMaxTiles)) {  // also a NaN from bounds at infinity
    std::ostringstream count;
    count << std::setprecision(3) << needed;
    error = "the geometry needs " + count.str() + " tiles, more than " + std::to_string(kMaxTiles) +
            "; raise cell_size or tile_size, or bring far colliders closer";
    return nullptr;
  }
  const int tiles_x = int(tiles_along(0)), tiles_z = int(tiles_along(2));

  dtNavMeshParams params{};
  rcVcopy(params.orig, base.bmin);
  params.tileWidth = tile;
  params.tileHeight = tile;
  // Tiles and polygons split 22 bits: 5 by 3 tiles round up to 16, which takes 4 bits and leaves
  // 18, or 262144 polygons per tile.
  const int tile_bits = std::min(log2_of(next_power_of_two(std::max(1, tiles_x * tiles_z))), 14);
  params.maxTiles = 1 << tile_bits;
  params.maxPolys = 1 << (22 - tile_bits);
  if (!mesh->init(params, error)) return nullptr;

  // Each triangle goes to every tile its bounds (with the tile border) overlap.
  std::vector<TileJob> jobs(size_t(tiles_x) * size_t(tiles_z));
  for (int z = 0; z < tiles_z; ++z)
    for (int x = 0; x < tiles_x; ++x) {
      jobs[size_t(z * tiles_x + x)].x = x;
      jobs[size_t(z * tiles_x + x)].z = z;
    }
  const float border = float(base.borderSize) * base.cs;
  const float* v = geometry.vertices.data();
  for (size_t t = 0; t + 2 < geometry.triangles.size(); t += 3) {
    const int a = geometry.triangles[t], b = geometry.triangles[t + 1], c = geometry.triangles[t + 2];
    const float lo_x = std::min({v[a * 3], v[b * 3], v[c * 3]}) - border - base.bmin[0];
    const float hi_x = std::max({v[a * 3], v[b * 3], v[c * 3]}) + border - base.bmin[0];
    const float lo_z = std::min({v[a * 3 + 2], v[b * 3 + 2], v[c * 3 + 2]}) - border - base.bmin[2];
    const float hi_z = std::max({v[a * 3 + 2], v[b * 3 + 2], v[c * 3 + 2]}) + border - base.bmin[2];
    // With tiles of 16 and a border of 3, a triangle from x 14 to 20 widens to 11 to 23 and goes
    // to tiles 0 and 1. The clamp drops the tiles outside the grid that the border reaches at its
    // rim.
    const int x0 = std::max(0, int(std::floor(lo_x / tile))), x1 = std::min(tiles_x - 1, int(std::floor(hi_x / tile)));
    const int z0 = std::max(0, int(std::floor(lo_z / tile))), z1 = std::min(tiles_z - 1, int(std::floor(hi_z / tile)));
    for (int z = z0; z <= z1; ++z)
      for (int x = x0; x <= x1; ++x) jobs[size_t(z * tiles_x + x)].triangles.insert(jobs[size_t(z * tiles_x + x)].triangles.end(), {a, b, c});
  }

  std::atomic<size_t> next{0};
  auto worker = [&] {
    // The atomic counter gives out each index once, so no two threads share a job, and a thread
    // that finishes early simply takes the next.
    for (size_t i = next++; i < jobs.size(); i = next++) build_tile(geometry, config, base, jobs[i]);
  };
  const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
  // Without a positive limit it uses one thread per hardware thread, up to 8. The calling thread
  // works too, so one fewer is started.
  const size_t wanted = thread_limit > 0 ? size_t(thread_limit) : std::min<size_t>(hardware, 8);
  const size_t thread_count = std::max<size_t>(1, std::min(wanted, jobs.size()));
  std::vector<std::thread> threads;
  for (size_t i = 1; i < thread_count; ++i) threads.emplace_back(worker);
  worker();
  for (auto& t : threads) t.join();

  // Tiles are added after the join and in job order, so the result doesn't depend on which thread
  // finished first.
  for (TileJob& job : jobs) {
    if (!job.error.empty() && error.empty())
      error = "tile (" + std::to_string(job.x) + ", " + std::to_string(job.z) + "): " + job.error;
    if (!job.data) continue;
    std::string tile_error;
    // Done even after another tile has failed, because add_tile is what takes the data off the
    // job's hands.
    mesh->add_tile(job.data, job.size, tile_error);
    job.data = nullptr;
    if (!tile_error.empty() && error.empty()) error = tile_error;
  }
  // Any text in `error` counts as failure, so the caller must pass it in empty.
  if (!error.empty()) return nullptr;
  if (!mesh->finish(error)) return nullptr;
  return mesh;
}

}  // namespace engine::nav_internal

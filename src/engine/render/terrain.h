// The ground: a height map (TerrainData) drawn as flat-shaded triangles coloured by
// height and slope (sand low, grass, rock on steep slopes, snow high). The terrain's
// origin is its corner at the minimum x and z. The physics height field reads the same
// data.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/registry.h"
#include "engine/render/mesh.h"
#include "engine/render/terrain_data.h"

namespace engine {

struct TerrainPalette {
  Color sand{0.86f, 0.80f, 0.56f, 1};
  Color grass{0.42f, 0.70f, 0.28f, 1};
  Color dark_grass{0.30f, 0.56f, 0.22f, 1};
  Color rock{0.55f, 0.52f, 0.48f, 1};
  Color snow{0.95f, 0.96f, 0.98f, 1};
  float sand_line = 0.06f;   // fraction of the terrain's height
  float snow_line = 0.88f;
  float rock_slope = 0.78f;  // normal.y below this is rock
  // Layered rock (canyons, mesas): bands of these colours by height instead of one rock.
  bool strata = false;
  Color strata_a{0.70f, 0.38f, 0.24f, 1}, strata_b{0.84f, 0.58f, 0.38f, 1}, strata_c{0.58f, 0.30f, 0.20f, 1};
  float strata_band = 1.6f;  // metres per band
};

class Terrain;

// The height of the highest of the terrains under a world point (x and z within its
// rectangle); false when none is under it.
bool ground_height_below(const std::vector<Terrain*>& terrains, Vec3 world, float& height);

// The coloured mesh of one square block of cells, in the terrain's own frame.
MeshRef build_terrain_chunk(const TerrainData& data, const TerrainPalette& palette, int x0, int z0, int cells);

class Terrain final : public Component {
 public:
  static void describe(ClassBuilder<Terrain>& c);
  static constexpr int kChunkCells = 16;

  TerrainDataRef data;
  float heightmap_pixel_error = 5;  // kept for the level tools; the mesh is always full detail
  bool cast_shadows = false;
  TerrainPalette palette;

  // A named palette for the look of a level: "meadow" (the default), "valley", "forest",
  // "canyon", "lakes", "highland", "mountains", "snow", "desert", "marsh" or "autumn".
  // Unknown names log an error and keep the palette.
  const std::string& palette_name() const { return palette_name_; }
  void set_palette_name(std::string name);
  // Height of the ground in world space below or above a world point (x and z).
  float sample_height(Vec3 world) const;
  // The chunk meshes for the current data, rebuilt when the data or palette changed.
  const std::vector<MeshRef>& chunks();

  void on_enable() override;
  void on_disable() override;

 private:
  std::vector<MeshRef> chunks_;
  std::string palette_name_ = "meadow";
  const TerrainData* built_for_ = nullptr;
  std::uint64_t built_revision_ = 0;
  std::uint64_t palette_hash_ = 0;
};

}  // namespace engine

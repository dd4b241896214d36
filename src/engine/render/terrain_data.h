// Terrain height maps: a square grid of heights over a rectangle, shared by the
// renderer (the coloured terrain mesh) and the physics height field. Heights are in
// metres above the terrain's origin, which is its corner at the minimum x and z.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/asset.h"
#include "engine/core/json_document.h"
#include "engine/math/vec.h"

namespace engine {

class TerrainData final : public Asset {
 public:
  static constexpr const char* kKind = "TerrainData";
  // `resolution` samples along each side (at least 2); `size` = (width x, maximum
  // height y, length z). Starts flat.
  TerrainData(int resolution, Vec3 size);
  const char* kind() const override { return kKind; }

  int resolution() const { return resolution_; }
  Vec3 size() const { return size_; }
  float cell_size_x() const { return size_.x / float(resolution_ - 1); }
  float cell_size_z() const { return size_.z / float(resolution_ - 1); }

  // Row-major samples, row z then column x, in metres (0 .. size().y).
  const std::vector<float>& heights() const { return heights_; }
  float sample(int x, int z) const;  // clamped to the grid
  void set_sample(int x, int z, float metres);
  // Replaces every sample (resolution² values); false when the count does not fit.
  bool set_heights(std::vector<float> metres);
  // Interpolated height at a point relative to the terrain's origin (clamped to its edges).
  float height_at(float x, float z) const;
  Vec3 normal_at(float x, float z) const;
  float min_height() const;
  float max_height() const;
  // Bumped by every change, so that meshes and height fields built from it know to rebuild.
  std::uint64_t revision() const { return revision_; }

  // Rolling hills from fractal noise; the same seed gives the same land.
  static std::shared_ptr<TerrainData> generate_hills(int resolution, Vec3 size, std::uint32_t seed,
                                                     float roughness = 0.5f);
  // From a scene-file description:
  //   "terrain:hills" / "terrain:hills?seed=4" / "terrain:flat", or
  //   {"resolution": 65, "size": [200, 25, 200], "seed": 3, "roughness": 0.5} or
  //   {"resolution": 3, "size": [...], "heights": [metres...]} or {"image": "terrain/x.png", "size": [...]}.
  // Returns null with `error` set when the description does not fit.
  static std::shared_ptr<TerrainData> from_spec(const JsonNode& spec, const std::string& asset_root,
                                                std::string& error);

 private:
  int resolution_;
  Vec3 size_;
  std::vector<float> heights_;
  std::uint64_t revision_ = 1;
};
using TerrainDataRef = std::shared_ptr<const TerrainData>;

// The noise under the rolling hills, before it is scaled to the terrain's height: a sum
// of octaves of smooth value noise, from 0 to 1, at a point given in metres. Features are
// about 60 m across at the first octave, whatever the grid's density.
struct HillNoise {
  std::uint32_t seed = 1;
  float roughness = 0.5f;  // each octave's share of the one before (0.05 .. 0.95)

  float operator()(float x_metres, float z_metres) const;
  // The steepest rise of the noise per metre along x or along z: no two points a metre
  // apart on a line of the grid differ by more.
  float max_slope() const;
};

}  // namespace engine

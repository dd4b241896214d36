/*
 * Keeps a square grid of heights in metres and fills it from JSON descriptions, height map images
 * or seeded noise. from_spec reduces a name, a file or an object to one description, and
 * from_object checks it and builds the grid, or returns null with `error` set. The setters clamp
 * heights to the terrain's size and raise the revision, by which the terrain's mesh cache knows to
 * rebuild. Lookups between samples follow the same triangles as the mesh.
 */
#include "engine/render/terrain_data.h"

#include <algorithm>
#include <cmath>

#include <stb_image.h>

#include "engine/core/internal/json.h"
#include "engine/core/scene_file.h"
#include "engine/math/random.h"

namespace engine {

// The resolution counts grid points, not cells, so the smallest grid of 2 has one cell. Width and
// length stay above 0 because cell sizes are divided by; a height of 0 is allowed. The array is
// sized from the clamped resolution, not from the argument.
TerrainData::TerrainData(int resolution, Vec3 size)
    : resolution_(std::clamp(resolution, 2, 4097)),
      size_{std::max(size.x, 0.01f), std::max(size.y, 0.0f), std::max(size.z, 0.01f)},
      heights_(std::size_t(resolution_) * std::size_t(resolution_), 0.0f) {}

// Rows run along x: at resolution 65, point (3, 2) is element 2 * 65 + 3 = 133. Clamping lets
// callers ask for neighbours beyond the border.
float TerrainData::sample(int x, int z) const {
  x = std::clamp(x, 0, resolution_ - 1);
  z = std::clamp(z, 0, resolution_ - 1);
  return heights_[std::size_t(z) * std::size_t(resolution_) + std::size_t(x)];
}

void TerrainData::set_sample(int x, int z, float metres) {
  // Unlike sample(), a point outside the grid is ignored rather than moved to the edge, and the
  // revision stays as it was.
  if (x < 0 || z < 0 || x >= resolution_ || z >= resolution_ || !std::isfinite(metres)) return;
  heights_[std::size_t(z) * std::size_t(resolution_) + std::size_t(x)] = std::clamp(metres, 0.0f, size_.y);
  ++revision_;
}

bool TerrainData::set_heights(std::vector<float> metres) {
  if (metres.size() != heights_.size()) return false;
  // NaN would pass through a clamp, since its comparisons are false, so values that are not finite
  // become 0.
  for (float& h : metres) h = std::isfinite(h) ? std::clamp(h, 0.0f, size_.y) : 0.0f;
  heights_ = std::move(metres);
  ++revision_;
  return true;
}

float TerrainData::height_at(float x, float z) const {
  const float gx = std::clamp(x / cell_size_x(), 0.0f, float(resolution_ - 1));
  const float gz = std::clamp(z / cell_size_z(), 0.0f, float(resolution_ - 1));
  // The far edge belongs to the last cell, with a fraction of 1: at resolution 65, a gx of 64
  // gives x0 = 63 and fx = 1, so x0 + 1 is still on the grid.
  const int x0 = std::min(int(gx), resolution_ - 2), z0 = std::min(int(gz), resolution_ - 2);
  const float fx = gx - float(x0), fz = gz - float(z0);
  // Matches the mesh's triangles: each cell is split along its diagonal from (0,0) to (1,1).
  const float h00 = sample(x0, z0), h10 = sample(x0 + 1, z0), h01 = sample(x0, z0 + 1), h11 = sample(x0 + 1, z0 + 1);
  // Each branch is the plane of one triangle. With h00 = 0, h10 = 2, h11 = 3, fx = 0.5 and fz =
  // 0.25 the height is 1 + 0.25 = 1.25. On the diagonal both give h00 + (h11 - h00) * fx, so there
  // is no step.
  if (fx >= fz) return h00 + (h10 - h00) * fx + (h11 - h10) * fz;
  return h00 + (h01 - h00) * fz + (h11 - h01) * fx;
}

// Measures the rise over one cell centred on the point; a surface y = h(x, z) has the normal
// (-dh/dx, 1, -dh/dz).
Vec3 TerrainData::normal_at(float x, float z) const {
  const float dx = cell_size_x() * 0.5f, dz = cell_size_z() * 0.5f;
  const float hx = height_at(x + dx, z) - height_at(x - dx, z);
  const float hz = height_at(x, z + dz) - height_at(x, z - dz);
  return Vec3{-hx / (2 * dx), 1.0f, -hz / (2 * dz)}.normalized();
}

// Scans the whole grid on each call; the smallest grid has four samples, so there is an element to
// read.
float TerrainData::min_height() const { return *std::min_element(heights_.begin(), heights_.end()); }
float TerrainData::max_height() const { return *std::max_element(heights_.begin(), heights_.end()); }

namespace {

// Smooth value noise on an integer lattice, hashed from the seed.
struct ValueNoise {
  std::uint32_t seed;
  // Hashing the position needs no stored table and gives the same value for the same seed. The low
  // 24 bits fit a float exactly and become 0 to 1.
  float lattice(int x, int z) const {
    std::uint32_t h = seed * 0x9E3779B1u ^ std::uint32_t(x) * 0x85EBCA77u ^ std::uint32_t(z) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return float(h & 0xffffff) / float(0xffffff);
  }
  float operator()(float x, float z) const {
    // Rounds down rather than towards zero, because the octave offsets make coordinates negative:
    // -0.5 must be in cell -1 with a fraction of 0.5.
    const int x0 = int(std::floor(x)), z0 = int(std::floor(z));
    const float fx = x - float(x0), fz = z - float(z0);
    // The smoothstep is level at both ends, so neighbouring cells meet without a crease.
    const float sx = fx * fx * (3 - 2 * fx), sz = fz * fz * (3 - 2 * fz);
    const float a = lattice(x0, z0), b = lattice(x0 + 1, z0), c = lattice(x0, z0 + 1), d = lattice(x0 + 1, z0 + 1);
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sz;
  }
};

}  // namespace

namespace {

constexpr int kHillOctaves = 5;
constexpr float kHillBaseFrequency = 1.0f / 60.0f;  // per metre
// Roughness is the amplitude ratio from one octave to the next. The noise and max_slope() share
// this clamp, so the bound is for the values really used.
float clamped_roughness(float r) { return std::clamp(r, 0.05f, 0.95f); }

}  // namespace

float HillNoise::operator()(float x, float z) const {
  const ValueNoise noise{seed};
  const float r = clamped_roughness(roughness);
  float amplitude = 1, frequency = kHillBaseFrequency, sum = 0, norm = 0;
  for (int octave = 0; octave < kHillOctaves; ++octave) {
    // Shifting each octave keeps their lattices from lining up at the origin.
    sum += amplitude * noise(x * frequency + 17.0f * float(octave), z * frequency - 31.0f * float(octave));
    norm += amplitude;
    amplitude *= r;
    frequency *= 2.0f;
  }
  // Dividing by the summed amplitudes brings the result back to 0 to 1 whatever the roughness.
  return sum / norm;
}

float HillNoise::max_slope() const {
  // One octave rises at most 1.5 (the smoothstep's steepest) times its frequency per
  // metre, between lattice values that differ by at most 1.
  const float r = clamped_roughness(roughness);
  // At roughness 0.5 the amplitude halves as the frequency doubles, so each octave adds 1.5 / 60 =
  // 0.025; five make 0.125, and dividing by 1.9375 gives about 0.065 per metre. This is for the
  // raw noise, before generate_hills stretches it to the terrain's height.
  float amplitude = 1, frequency = kHillBaseFrequency, sum = 0, norm = 0;
  for (int octave = 0; octave < kHillOctaves; ++octave) {
    sum += amplitude * 1.5f * frequency;
    norm += amplitude;
    amplitude *= r;
    frequency *= 2.0f;
  }
  return sum / norm;
}

std::shared_ptr<TerrainData> TerrainData::generate_hills(int resolution, Vec3 size, std::uint32_t seed,
                                                         float roughness) {
  auto data = std::make_shared<TerrainData>(resolution, size);
  const int n = data->resolution();
  const HillNoise noise{seed, roughness};
  std::vector<float> raw(std::size_t(n) * std::size_t(n));
  for (int z = 0; z < n; ++z)
    for (int x = 0; x < n; ++x)
      raw[std::size_t(z) * std::size_t(n) + std::size_t(x)] = noise(float(x) * data->cell_size_x(), float(z) * data->cell_size_z());
  // The lowest and highest noise, taken before the samples are rescaled in place.
  const auto [lo_at, hi_at] = std::minmax_element(raw.begin(), raw.end());
  // The stretch puts the lowest sample at 0 and the highest at full height; the minimum span
  // avoids dividing by zero on level noise.
  const float lo = *lo_at, span = std::max(*hi_at - lo, 1e-6f);
  for (float& h : raw) {
    const float t = (h - lo) / span;
    // A quarter of the way up becomes 0.156, so with a height of 18 m that sample drops from 4.5 m
    // to 2.8 m.
    h = t * t * (3 - 2 * t) * data->size().y;  // flattens the valleys a little: room to drive
  }
  data->set_heights(std::move(raw));
  return data;
}

namespace {

// Larger land than this is no level: the noise's lattice and the height field work in
// whole cells of a float's range.
constexpr double kMaxExtentMetres = 10000;

bool read_size(const nlohmann::json& v, Vec3& out) {
  if (!v.is_array() || v.size() != 3) return false;
  double m[3];
  for (int i = 0; i < 3; ++i) {
    if (!v[i].is_number()) return false;
    m[i] = v[i].get<double>();
    if (!(m[i] <= kMaxExtentMetres)) return false;
  }
  // Written before the lower limits are checked, so the caller must not use `out` after a false
  // result.
  out = {float(m[0]), float(m[1]), float(m[2])};
  return m[0] > 0 && m[2] > 0 && m[1] >= 0;
}

// The first source present wins: "heights", then "image", then "flat", then generated hills.
std::shared_ptr<TerrainData> from_object(const nlohmann::json& spec, const std::string& root, std::string& error) {
  Vec3 size{200, 18, 200};
  if (spec.contains("size") && !read_size(spec["size"], size)) {
    error = "terrain \"size\" must be [width, height, length] in metres, width and length above 0, height 0 or more, "
            "none over 10000";
    return nullptr;
  }
  int resolution = 65;
  if (spec.contains("resolution")) {
    // Compared before it is converted, so that a number beyond an int is not wrapped into range.
    const nlohmann::json& r = spec["resolution"];
    if (!r.is_number_integer() || !(r.get<double>() >= 2 && r.get<double>() <= 4097)) {
      error = "terrain \"resolution\" must be a whole number from 2 to 4097";
      return nullptr;
    }
    resolution = r.get<int>();
  }
  if (spec.contains("heights")) {
    const auto& h = spec["heights"];
    if (!h.is_array() || h.size() != std::size_t(resolution) * std::size_t(resolution)) {
      error = "terrain \"heights\" must list resolution x resolution numbers";
      return nullptr;
    }
    std::vector<float> metres;
    for (const auto& e : h) {
      if (!e.is_number()) {
        error = "terrain \"heights\" must be numbers";
        return nullptr;
      }
      metres.push_back(e.get<float>());
    }
    auto data = std::make_shared<TerrainData>(resolution, size);
    // The count was checked above, so the heights are accepted; numbers outside 0 to the terrain's
    // height are clamped, not reported.
    data->set_heights(std::move(metres));
    return data;
  }
  if (spec.contains("image")) {
    if (!spec["image"].is_string()) {
      error = "terrain \"image\" must be a file name";
      return nullptr;
    }
    std::filesystem::path file(spec["image"].get<std::string>());
    if (file.is_relative()) file = std::filesystem::path(root) / file;
    int w = 0, h = 0, channels = 0;
    // Asks for one 16-bit channel, so colour images are reduced to grey and 8-bit ones widened.
    stbi_us* pixels = stbi_load_16(file.string().c_str(), &w, &h, &channels, 1);
    if (!pixels) {
      error = "cannot read the height map " + file.string();
      return nullptr;
    }
    if (w != h || w < 2) {
      stbi_image_free(pixels);
      error = "the height map " + file.string() + " must be square";
      return nullptr;
    }
    // The image's width sets the grid here; a "resolution" in the description has no effect.
    auto data = std::make_shared<TerrainData>(w, size);
    std::vector<float> metres(std::size_t(w) * std::size_t(w));
    // Full white is the terrain's height: at 18 m, a pixel of 32768 is about 9 m.
    for (std::size_t i = 0; i < metres.size(); ++i) metres[i] = float(pixels[i]) / 65535.0f * size.y;
    stbi_image_free(pixels);
    data->set_heights(std::move(metres));
    return data;
  }
  std::uint32_t seed = 1;
  if (spec.contains("seed")) {
    if (!spec["seed"].is_number_integer()) {
      error = "terrain \"seed\" must be a whole number";
      return nullptr;
    }
    // Keeps the low 32 bits, so a seed of -1 becomes 4294967295.
    seed = std::uint32_t(spec["seed"].get<std::int64_t>());
  }
  float roughness = 0.5f;
  if (spec.contains("roughness")) {
    if (!spec["roughness"].is_number()) {
      error = "terrain \"roughness\" must be a number";
      return nullptr;
    }
    roughness = spec["roughness"].get<float>();
  }
  // Comes after the seed and roughness checks, so mistakes in those are reported for flat ground
  // too.
  if (spec.value("flat", false)) return std::make_shared<TerrainData>(resolution, size);
  return TerrainData::generate_hills(resolution, size, seed, roughness);
}

}  // namespace

std::shared_ptr<TerrainData> TerrainData::from_spec(const JsonNode& node, const std::string& root,
                                                    std::string& error) {
  const nlohmann::json& spec = node.json;
  if (spec.is_object()) return from_object(spec, root, error);
  if (!spec.is_string()) {
    error = "terrain data is a name (\"terrain:hills\", a file) or a description";
    return nullptr;
  }
  const std::string key = spec.get<std::string>();
  if (key.rfind("terrain:", 0) == 0) {
    std::string name = key.substr(8);
    nlohmann::json desc = nlohmann::json::object();
    if (auto q = name.find('?'); q != std::string::npos) {
      const std::string query = name.substr(q + 1);
      name = name.substr(0, q);
      // The size test refuses "seed=" without digits, on which stoll would throw.
      if (query.rfind("seed=", 0) != 0 || query.size() == 5 ||
          query.find_first_not_of("0123456789", 5) != std::string::npos) {
        error = "unknown terrain option \"" + query + "\" (only seed=N)";
        return nullptr;
      }
      desc["seed"] = std::stoll(query.substr(5, 9));
    }
    if (name == "flat") desc["flat"] = true;
    else if (name != "hills") {
      error = "unknown terrain \"" + name + "\" (hills, flat)";
      return nullptr;
    }
    // The short name becomes a description, so it gets the same defaults and checks as a written
    // one.
    return from_object(desc, root, error);
  }
  std::filesystem::path file(key);
  if (file.is_relative()) file = std::filesystem::path(root) / file;
  std::string why;
  const std::optional<JsonDocument> doc = read_json_file(file, why);
  if (!doc) {
    error = "terrain " + why;
    return nullptr;
  }
  if (!json_of(*doc).is_object()) {
    error = file.string() + ": not a terrain description";
    return nullptr;
  }
  // The file's own folder becomes the root, so an "image" named in it is looked for beside it.
  return from_object(json_of(*doc), file.parent_path().string(), error);
}

}  // namespace engine

/*
 * Turns height samples into coloured, flat-shaded chunk meshes and answers ground height queries
 * in world space. Terrain::chunks() compares the data's address, its revision and a hash of the
 * palette with those of the last build, and rebuilds the whole set through build_terrain_chunk
 * when one differs. That function takes its corners from TerrainData::sample and its face colours
 * from ground_color, which weighs height, smoothed slope and a hashed noise. Enabling a terrain
 * puts it in the render world's list, and disabling it takes it out.
 */
#include "engine/render/terrain.h"

#include <cmath>
#include <cstring>
#include <string_view>
#include <utility>

#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/render/render_world.h"

namespace engine {

namespace {

// A small per-triangle brightness change gives the faceted low-poly look.
float jitter(int x, int z, int k) {
  // The value depends on nothing but the cell and the triangle's index, so a rebuild gives each
  // face the same shade again. Unsigned arithmetic lets the products wrap, and the low 16 bits
  // become 0 to 1.
  std::uint32_t h = std::uint32_t(x) * 73856093u ^ std::uint32_t(z) * 19349663u ^ std::uint32_t(k) * 83492791u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return float(h & 0xffff) / 65535.0f;
}

Color scaled(Color c, float f) { return {clamp01(c.r * f), clamp01(c.g * f), clamp01(c.b * f), 1}; }

// The rock at a height: one colour, or bands of three that wander a little.
Color rock_color(const TerrainPalette& p, float height_m, float wobble) {
  if (!p.strata) return p.rock;
  // The lower limit on the band's thickness keeps a palette with 0 from dividing by zero. With
  // bands of 1.4 m, a height of 3.5 m and a wobble of 0.5, this is 3.8 / 1.4 = 2.71, so index 2
  // and strata_c.
  const float band = (height_m + wobble * 0.6f) / std::max(p.strata_band, 0.1f);
  const int i = int(std::floor(band)) % 3;
  const Color& c = i == 0 ? p.strata_a : (i == 1 ? p.strata_b : p.strata_c);
  return c;
}

// `slope_y` is the smoothed normal's height (1 flat, 0 a wall): neighbouring faces get
// nearly the same value, so that grass, rock and snow meet along lines instead of in a
// checkerboard; `noise` varies the ground a little per face.
Color ground_color(const TerrainPalette& p, float height01, float height_m, float slope_y, float noise) {
  // Steeper ground turns to dark grass: a slope_y of 0.8 with noise 0.5 is 0.6 of the way there.
  // Noise shifts that by at most 0.15 either way.
  Color c = Color::lerp(p.grass, p.dark_grass, clamp01((1 - slope_y) * 3.0f + (noise - 0.5f) * 0.3f));
  // Sand fades into grass just above the sand line.
  if (height01 < p.sand_line + 0.04f) c = Color::lerp(p.sand, c, clamp01((height01 - p.sand_line) / 0.04f));
  // Rock comes after sand so that a steep shore shows rock. With rock_slope 0.78, a slope_y of
  // 0.82 is half rock, and 0.78 or less is all rock.
  if (slope_y < p.rock_slope + 0.08f) c = Color::lerp(rock_color(p, height_m, noise), c, clamp01((slope_y - p.rock_slope) / 0.08f));
  // Snow lies on what is flat enough to hold it.
  if (height01 > p.snow_line) {
    // No snow holds at a slope_y of 0.55 or less, and all of it does from 0.70. Heights reach at
    // most 1 here, so a palette's snow_line of 2 means no snow.
    const float hold = clamp01((slope_y - 0.55f) / 0.15f);
    c = Color::lerp(c, p.snow, clamp01((height01 - p.snow_line) / 0.05f) * hold);
  }
  return scaled(c, 0.96f + 0.08f * noise);
}

// The palette is a public field that can be changed without a setter; hashing its bytes is how
// chunks() notices. The assertion guards the byte copy: a member that owns memory, such as a
// string, could not be compared this way.
std::uint64_t hash_palette(const TerrainPalette& p) {
  static_assert(std::is_trivially_copyable_v<TerrainPalette>);
  unsigned char bytes[sizeof(TerrainPalette)];
  std::memcpy(bytes, &p, sizeof p);
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

// The ground's palettes by name; a field a palette leaves out keeps the meadow's (the defaults).
const std::pair<std::string_view, TerrainPalette> kPalettes[] = {
    {"meadow", {}},
    {"valley",
     {
         .sand = {0.78f, 0.74f, 0.52f, 1},
         .grass = {0.40f, 0.72f, 0.30f, 1},
         .dark_grass = {0.26f, 0.55f, 0.24f, 1},
         .rock = {0.58f, 0.56f, 0.50f, 1},
         .snow_line = 2.0f,
     }},
    {"forest",
     {
         .sand = {0.55f, 0.46f, 0.30f, 1},
         .grass = {0.30f, 0.58f, 0.24f, 1},
         .dark_grass = {0.20f, 0.42f, 0.18f, 1},
         .rock = {0.46f, 0.44f, 0.40f, 1},
         .snow_line = 2.0f,
     }},
    // A dusty floor under walls of layered red rock.
    {"canyon",
     {
         .sand = {0.86f, 0.66f, 0.44f, 1},
         .grass = {0.82f, 0.58f, 0.38f, 1},
         .dark_grass = {0.74f, 0.50f, 0.32f, 1},
         .snow_line = 2.0f,
         .rock_slope = 0.88f,
         .strata = true,
         .strata_a = {0.72f, 0.36f, 0.22f, 1},
         .strata_b = {0.86f, 0.60f, 0.40f, 1},
         .strata_c = {0.60f, 0.28f, 0.18f, 1},
         .strata_band = 1.4f,
     }},
    {"lakes",
     {
         .sand = {0.88f, 0.82f, 0.60f, 1},
         .grass = {0.40f, 0.68f, 0.30f, 1},
         .dark_grass = {0.28f, 0.55f, 0.25f, 1},
         .sand_line = 0.14f,
         .snow_line = 2.0f,
     }},
    // Heather and bracken on a windy ridge, grey rock where it is steep.
    {"highland",
     {
         .sand = {0.66f, 0.60f, 0.44f, 1},
         .grass = {0.56f, 0.62f, 0.32f, 1},
         .dark_grass = {0.50f, 0.42f, 0.30f, 1},
         .rock = {0.52f, 0.50f, 0.48f, 1},
         .snow_line = 2.0f,
         .rock_slope = 0.82f,
     }},
    {"mountains",
     {
         .grass = {0.36f, 0.60f, 0.28f, 1},
         .dark_grass = {0.28f, 0.46f, 0.24f, 1},
         .rock = {0.50f, 0.49f, 0.50f, 1},
         .snow_line = 0.7f,
         .rock_slope = 0.8f,
     }},
    // Blue-shadowed snow over dark rock, so that the ground has shape.
    {"snow",
     {
         .sand = {0.72f, 0.82f, 0.90f, 1},
         .grass = {0.92f, 0.95f, 1.0f, 1},
         .dark_grass = {0.70f, 0.78f, 0.90f, 1},
         .rock = {0.34f, 0.36f, 0.42f, 1},
         .snow = {1.0f, 1.0f, 1.0f, 1},
         .snow_line = 0.6f,
         .rock_slope = 0.86f,
     }},
    {"desert",
     {
         .sand = {0.94f, 0.82f, 0.56f, 1},
         .grass = {0.92f, 0.78f, 0.52f, 1},
         .dark_grass = {0.84f, 0.68f, 0.44f, 1},
         .snow_line = 2.0f,  // no snow
         .rock_slope = 0.86f,
         .strata = true,
         .strata_a = {0.78f, 0.52f, 0.34f, 1},
         .strata_b = {0.88f, 0.70f, 0.48f, 1},
         .strata_c = {0.70f, 0.44f, 0.30f, 1},
         .strata_band = 1.2f,
     }},
    {"marsh",
     {
         .sand = {0.36f, 0.32f, 0.22f, 1},  // mud
         .grass = {0.44f, 0.52f, 0.28f, 1},
         .dark_grass = {0.30f, 0.40f, 0.22f, 1},
         .rock = {0.42f, 0.42f, 0.36f, 1},
         .sand_line = 0.15f,
         .snow_line = 2.0f,
     }},
    {"autumn",
     {
         .grass = {0.70f, 0.58f, 0.26f, 1},
         .dark_grass = {0.62f, 0.38f, 0.18f, 1},
         .snow_line = 2.0f,
     }},
};

// Feeds the choices in describe(), so a palette added to the table is offered there without a
// second list.
std::vector<std::string> palette_names() {
  std::vector<std::string> names;
  for (const auto& [name, palette] : kPalettes) names.emplace_back(name);
  return names;
}

}  // namespace

// x0 and z0 count cells, and a block at the far edge is cut short: with 19 cells a side, the block
// starting at 16 has 3. Vertices are in the terrain's frame, not the chunk's, so all chunks share
// one transform.
MeshRef build_terrain_chunk(const TerrainData& data, const TerrainPalette& palette, int x0, int z0, int cells) {
  MeshBuilder b;
  const int last = data.resolution() - 1;
  const float cx = data.cell_size_x(), cz = data.cell_size_z();
  // A terrain of height 0 would otherwise divide by zero when heights become fractions.
  const float top = std::max(data.size().y, 1e-3f);
  auto point = [&](int x, int z) { return Vec3{float(x) * cx, data.sample(x, z), float(z) * cz}; };
  // The slope at a grid point from its neighbours (central differences).
  auto smooth_up = [&](int x, int z) {
    // Neighbours come from the whole height map, not just this chunk, so colours agree across
    // chunk borders. Ground rising 1 m per metre gives 1 / sqrt(2) = 0.71, which is rock under the
    // default palette.
    const float dx = (data.sample(x + 1, z) - data.sample(x - 1, z)) / (2 * cx);
    const float dz = (data.sample(x, z + 1) - data.sample(x, z - 1)) / (2 * cz);
    return 1.0f / std::sqrt(1 + dx * dx + dz * dz);
  };
  // `k` tells a cell's two triangles apart, so that each gets its own noise.
  auto add = [&](Vec3 a, Vec3 bb, Vec3 c, int x, int z, int k, float up) {
    if (Vec3::cross(bb - a, c - a).y < 0) std::swap(bb, c);  // every ground triangle faces up
    const float h = (a.y + bb.y + c.y) / 3.0f;
    b.triangle(a, bb, c, ground_color(palette, h / top, h, up, jitter(x, z, k)));
  };
  for (int z = z0; z < std::min(z0 + cells, last); ++z)
    for (int x = x0; x < std::min(x0 + cells, last); ++x) {
      // Split along the diagonal from (x, z) to (x + 1, z + 1), as TerrainData::height_at does.
      const Vec3 p00 = point(x, z), p10 = point(x + 1, z), p01 = point(x, z + 1), p11 = point(x + 1, z + 1);
      const float u00 = smooth_up(x, z), u10 = smooth_up(x + 1, z), u01 = smooth_up(x, z + 1), u11 = smooth_up(x + 1, z + 1);
      add(p00, p10, p11, x, z, 0, (u00 + u10 + u11) / 3);
      add(p00, p11, p01, x, z, 1, (u00 + u11 + u01) / 3);
    }
  return b.build();
}

void Terrain::describe(ClassBuilder<Terrain>& c) {
  // The palette is registered by name and goes through the setter, so its single colours are not
  // fields here.
  c.field("data", &Terrain::data)
      .field("heightmap_pixel_error", &Terrain::heightmap_pixel_error)
      .field("cast_shadows", &Terrain::cast_shadows)
      .property("palette", &Terrain::palette_name, &Terrain::set_palette_name)
      .choices(palette_names())
      .op("sample_height", &Terrain::sample_height);
}

void Terrain::set_palette_name(std::string name) {
  for (const auto& [known, p] : kPalettes)
    if (known == name) {
      // Replaces the whole palette, including single fields changed by hand before; the next
      // chunks() call sees the new hash and rebuilds.
      palette = p;
      palette_name_ = std::move(name);
      return;
    }
  log_error("Terrain on " + this->name() + ": unknown palette \"" + name + "\"");
}

// The point's own height is not compared, so ground above it counts too. `height` is left
// untouched when the result is false.
bool ground_height_below(const std::vector<Terrain*>& terrains, Vec3 world, float& height) {
  bool found = false;
  for (const Terrain* t : terrains) {
    if (!t->data) continue;
    const Vec3 local = t->transform().inverse_transform_point(world);
    const Vec3 size = t->data->size();
    if (local.x < 0 || local.z < 0 || local.x > size.x || local.z > size.z) continue;
    const float h = t->sample_height(world);
    // The first hit overwrites whatever the caller had in `height`; later ones must be higher.
    if (!found || h > height) height = h;
    found = true;
  }
  return found;
}

// Without data the ground is the object's own height. Beyond the edges height_at clamps, so the
// border's height carries on outwards; ground_height_below checks the rectangle first for that
// reason.
float Terrain::sample_height(Vec3 world) const {
  if (!data) return transform().position().y;
  const Vec3 local = transform().inverse_transform_point(world);
  const float h = data->height_at(local.x, local.z);
  return transform().transform_point({local.x, h, local.z}).y;
}

const std::vector<MeshRef>& Terrain::chunks() {
  const std::uint64_t ph = hash_palette(palette);
  if (!data) {
    chunks_.clear();
    // Forgetting the source makes the next call with data build again.
    built_for_ = nullptr;
    return chunks_;
  }
  // Two height maps can have the same revision number, so the address is compared as well.
  if (built_for_ == data.get() && built_revision_ == data->revision() && palette_hash_ == ph) return chunks_;
  chunks_.clear();
  const int cells = data->resolution() - 1;
  // A resolution of 65 has 64 cells a side, which makes 4 x 4 chunks.
  for (int z = 0; z < cells; z += kChunkCells)
    for (int x = 0; x < cells; x += kChunkCells) chunks_.push_back(build_terrain_chunk(*data, palette, x, z, kChunkCells));
  built_for_ = data.get();
  built_revision_ = data->revision();
  palette_hash_ = ph;
  return chunks_;
}

void Terrain::on_enable() {
  if (auto* w = RenderWorld::of(*this)) RenderWorld::join(w->terrains, this);
}

// The list holds plain pointers, so a terrain must leave it before it is destroyed.
void Terrain::on_disable() {
  if (auto* w = RenderWorld::of(*this)) RenderWorld::leave(w->terrains, this);
}

}  // namespace engine

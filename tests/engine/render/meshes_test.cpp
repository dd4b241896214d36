// Procedural meshes face outward and stay closed; terrain heights match the triangles
// drawn; bad descriptions are refused with a reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "engine/render/mesh_generators.h"
#include "engine/render/terrain.h"
#include "engine/render/terrain_data.h"
#include "support/engine_fixture.h"
#include "support/json_document.h"

using namespace engine;

namespace {

// Every triangle of a convex shape faces away from the shape's middle, its stored
// normal agrees with its winding, and every edge is shared by exactly two triangles.
void expect_closed_and_outward(const Mesh& mesh, const std::string& what, bool convex) {
  // Four triangles are the fewest that can enclose a space. A failed ASSERT leaves only this
  // helper, so the caller still goes on to its next shape.
  ASSERT_GT(mesh.triangle_count(), 3u) << what;
  const Vec3 centre = mesh.bounds().center();
  // Counts how many triangles use each edge. The vertices are not shared between triangles, so an
  // edge is known by the positions of its two ends.
  std::map<std::tuple<long, long, long, long, long, long>, int> edges;
  // Rounds to steps of 0.0001 so that corners computed in different ways still match: 0.5 and
  // 0.50003 both become 5000.
  auto key = [](Vec3 p) { return std::tuple<long, long, long>{std::lround(p.x * 1e4), std::lround(p.y * 1e4), std::lround(p.z * 1e4)}; };
  const auto& v = mesh.vertices();
  for (std::size_t i = 0; i < v.size(); i += 3) {
    const Vec3 a = v[i].position, b = v[i + 1].position, c = v[i + 2].position;
    const Vec3 n = Vec3::cross(b - a, c - a).normalized();
    // Two unit vectors that agree have a dot product of 1. The first corner's stored normal stands
    // for the whole triangle.
    EXPECT_NEAR(Vec3::dot(n, v[i].normal), 1.0f, 1e-3f) << what << ": the normal follows the winding";
    // Only convex shapes can be tested this way: the wall of a nut's hole rightly faces the
    // middle.
    if (convex) {
      // The vector from the shape's middle to the triangle's middle has to point the same way as
      // the normal; the small negative bound allows for rounding.
      EXPECT_GT(Vec3::dot((a + b + c) / 3 - centre, n), -1e-4f) << what << ": triangle " << i / 3 << " faces inward";
    }
    const Vec3 corners[3] = {a, b, c};
    for (int k = 0; k < 3; ++k) {
      auto p = key(corners[k]), q = key(corners[(k + 1) % 3]);
      // Neighbouring triangles run along their common edge in opposite directions, so the ends are
      // put in order to make both count under one key.
      if (q < p) std::swap(p, q);
      ++edges[std::tuple_cat(p, q)];
    }
  }
  int open = 0;
  // An odd count marks an open edge: 1 at a hole, 3 where an extra face joins. Even counts pass,
  // so 4 is accepted as well as 2.
  for (const auto& [edge, count] : edges) open += count % 2;
  EXPECT_EQ(open, 0) << what << ": no holes, no faces inside";
}

// The last argument tells the helper whether the shape is convex. The hex prism appears twice:
// with a third argument of 0 it is solid and convex, with 0.2 it has a hole and gets only the
// winding and edge tests.
TEST(Meshes, PrimitivesAreClosedAndFaceOutward) {
  const Color c{0.5f, 0.5f, 0.5f};
  expect_closed_and_outward(*meshes::box({1, 2, 3}, c), "box", true);
  expect_closed_and_outward(*meshes::cylinder(0.5f, 2, 10, c), "cylinder", true);
  expect_closed_and_outward(*meshes::cone(0.5f, 1, 8, c), "cone", true);
  expect_closed_and_outward(*meshes::sphere(1, 6, 10, c), "sphere", true);
  expect_closed_and_outward(*meshes::hex_prism(0.5f, 0.3f, 0, c), "hex prism", true);
  expect_closed_and_outward(*meshes::hex_prism(0.5f, 0.3f, 0.2f, c), "nut", false);
  expect_closed_and_outward(*meshes::gear(0.5f, 0.15f, 10, c), "gear", false);
  expect_closed_and_outward(*meshes::shell(0.5f, c), "shell", false);
  expect_closed_and_outward(*meshes::bolt(0.5f, c), "bolt", false);
  const Bounds gear = meshes::gear(0.5f, 0.15f, 10, c)->bounds();
  EXPECT_NEAR(gear.max.y - gear.min.y, 0.15f, 1e-4f) << "a gear lies flat, its axis up";
  const Bounds shell = meshes::shell(0.5f, c)->bounds();
  EXPECT_NEAR(shell.max.x - shell.min.x, 0.5f, 1e-4f) << "a shell points along X";
}

// Fixes the axes that code placing a tank relies on. The barrel alone lies along -X, and a turn of
// 90 degrees about Y, as add_tank gives it, brings it round to +Z, where the whole tank has it.
TEST(Meshes, TheTankFacesForwardWithItsBarrelAlongMinusX) {
  const Color blue{0.2f, 0.4f, 0.9f};
  const Bounds hull = meshes::tank(meshes::TankPart::Hull, blue)->bounds();
  EXPECT_GT(hull.max.z - hull.min.z, hull.max.x - hull.min.x) << "longer than wide";
  EXPECT_NEAR(hull.min.y, 0, 1e-4f) << "standing on its pivot";
  const Bounds barrel = meshes::tank(meshes::TankPart::Barrel, blue)->bounds();
  EXPECT_LT(barrel.min.x, -1.0f) << "the barrel reaches out along -X";
  // Almost nothing of the barrel lies behind its pivot, so it turns about its rear end.
  EXPECT_LT(barrel.max.x, 0.2f);
  const Bounds whole = meshes::tank(meshes::TankPart::Whole, blue)->bounds();
  EXPECT_GT(whole.max.z, hull.max.z) << "mounted, the barrel points ahead (+Z)";
  // Painted in any colour: the colour shows up in the vertex colours.
  const auto red = meshes::tank(meshes::TankPart::Hull, {0.9f, 0.1f, 0.1f});
  int reddish = 0;
  // The paint has 0.9 of red, so a limit of 0.6 still counts vertices shaded darker. More than a
  // quarter is enough, since not every part has to take the paint.
  for (const auto& v : red->vertices()) reddish += unpack_rgba8(v.color).r > 0.6f;
  EXPECT_GT(reddish, int(red->vertices().size()) / 4);
}

TEST(Meshes, ScenerySeedsVaryTheShape) {
  EXPECT_NE(meshes::tree(1, meshes::TreeStyle::Pine, 5)->vertices().size(), 0u);
  // Both rocks have the same size and colour, so only the seed can make their bounds differ.
  EXPECT_NE(meshes::rock(1, 2, {0.5f, 0.5f, 0.5f})->bounds().max.x, meshes::rock(2, 2, {0.5f, 0.5f, 0.5f})->bounds().max.x);
  const Bounds tree = meshes::tree(4, meshes::TreeStyle::Round, 6)->bounds();
  EXPECT_NEAR(tree.min.y, 0, 1e-3f);
  // The asked height is met within a fifth, 4.8 to 7.2 for a tree of 6.
  EXPECT_NEAR(tree.max.y, 6, 1.2f);
}

TEST(Meshes, DescriptionsByNameOrParameters) {
  // Each row holds a description, whether it must be accepted, and a word the error must contain.
  // The word is read only for refused rows, so accepted ones leave it empty. It names the faulty
  // field or shape, so that a level's author can find the mistake.
  const struct {
    const char* spec;
    bool ok;
    const char* error_part;
  } cases[] = {
      {R"("mesh:box")", true, ""},
      {R"("mesh:tank_barrel")", true, ""},
      {R"({"shape": "cylinder", "radius": 0.2, "height": 3, "segments": 6, "color": [1, 0, 0]})", true, ""},
      {R"({"shape": "bolt", "size": 0.5, "color": "#c0c0c8"})", true, ""},
      {R"({"shape": "pine", "seed": 9, "height": 7})", true, ""},
      {R"("mesh:teapot")", false, "teapot"},
      {R"({"shape": "box", "size": -1})", false, "size"},
      {R"({"shape": "gear", "radius": "big"})", false, "radius"},
      {R"({"shape": "cone", "color": "blue"})", false, "color"},
      {R"({"radius": 1})", false, "shape"},
      {R"(42)", false, "mesh"},
  };
  for (const auto& c : cases) {
    std::string error;
    // A refusal is a null mesh together with a text in error, which starts empty for each row.
    const MeshRef m = meshes::from_spec(testing_support::json_document(c.spec).root(), error);
    EXPECT_EQ(m != nullptr, c.ok) << c.spec << ": " << error;
    if (!c.ok) {
      EXPECT_NE(error.find(c.error_part), std::string::npos) << c.spec << ": " << error;
    }
  }
}

// Objects are placed by height_at but seen against the triangles, so the two must agree or things
// would float or sink.
TEST(TerrainHeights, HeightsMatchTheDrawnTriangles) {
  auto data = TerrainData::generate_hills(17, {64, 10, 48}, 5);
  EXPECT_GE(data->min_height(), 0);
  EXPECT_LE(data->max_height(), 10.0f + 1e-4f);
  EXPECT_NEAR(data->max_height() - data->min_height(), 10.0f, 1e-3f) << "the hills use the full height";
  // 17 samples a side make 16 cells, so this one chunk covers the whole terrain, with cells of 4
  // by 3 m and two triangles in each.
  const MeshRef chunk = build_terrain_chunk(*data, TerrainPalette{}, 0, 0, 16);
  ASSERT_EQ(chunk->triangle_count(), 16u * 16 * 2);
  for (std::size_t i = 0; i < chunk->vertices().size(); i += 3) {
    const auto& v = chunk->vertices();
    EXPECT_GT(v[i].normal.y, 0) << "ground faces up";
    // The middle of every triangle lies on the height field.
    const Vec3 m = (v[i].position + v[i + 1].position + v[i + 2].position) / 3;
    // This holds only if height_at splits each cell along the same diagonal as the mesh; blending
    // all four corners would give another height wherever they are not in one plane. ASSERT stops
    // at the first miss instead of reporting up to 512.
    ASSERT_NEAR(data->height_at(m.x, m.z), m.y, 1e-3f) << i / 3;
  }
  EXPECT_EQ(data->height_at(-50, -50), data->sample(0, 0)) << "clamped at the edges";
  const Vec3 n = data->normal_at(20, 20);
  EXPECT_NEAR(n.length(), 1.0f, 1e-4f);
}

// Neighbouring samples of generated hills differ by no more than the noise under them
// allows once it is scaled to the terrain's height: samples rescaled against a wrong lowest
// value show as a straight cliff across the map. The cases are the campaign's flattest,
// steepest and roughest maps and a grid with cells longer one way than the other.
TEST(TerrainHeights, GeneratedHillsRiseNoSteeperThanTheirNoise) {
  const struct {
    int resolution;
    Vec3 size;
    std::uint32_t seed;
    float roughness;
  } cases[] = {
      {129, {200, 12, 200}, 7, 0.42f},
      {129, {200, 30, 200}, 69, 0.52f},
      {129, {200, 12, 200}, 93, 0.6f},
      {65, {120, 40, 80}, 3, 0.5f},
  };
  for (const auto& c : cases) {
    const auto data = TerrainData::generate_hills(c.resolution, c.size, c.seed, c.roughness);
    // The same seed and roughness give the noise that the hills were made from, so its true range
    // can be measured apart from the finished heights.
    const HillNoise noise{c.seed, c.roughness};
    const int n = data->resolution();
    float lo = 1e9f, hi = -1e9f;
    for (int z = 0; z < n; ++z)
      for (int x = 0; x < n; ++x) {
        // The noise is read at metres and not at sample numbers. In the last case the cells are
        // 120 / 64 = 1.875 m by 80 / 64 = 1.25 m, so mixing up the axes would show.
        const float v = noise(float(x) * data->cell_size_x(), float(z) * data->cell_size_z());
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
    // The heights are the noise over its range, eased by a smoothstep (which rises at most
    // 1.5 times as fast as what it eases), times the terrain's height.
    const float per_metre = c.size.y * 1.5f * noise.max_slope() / (hi - lo);
    float steepest = 0;
    for (int z = 0; z < n; ++z)
      for (int x = 0; x < n; ++x) {
        // The last column has no neighbour to its right, nor the last row one beyond it. Each
        // difference is divided by its own cell size to give metres of rise per metre.
        if (x + 1 < n)
          steepest = std::max(steepest, std::fabs(data->sample(x + 1, z) - data->sample(x, z)) / data->cell_size_x());
        if (z + 1 < n)
          steepest = std::max(steepest, std::fabs(data->sample(x, z + 1) - data->sample(x, z)) / data->cell_size_z());
      }
    // The extra 0.1 percent is room for float rounding.
    EXPECT_LE(steepest, per_metre * 1.001f) << "seed " << c.seed << ": a step of " << steepest << " m per metre";
    EXPECT_NEAR(data->min_height(), 0, 1e-4f) << "seed " << c.seed;
    EXPECT_NEAR(data->max_height(), c.size.y, 1e-3f) << "seed " << c.seed;
  }
}

TEST(TerrainHeights, DescriptionsAndTheirErrors) {
  // Accepted and refused descriptions, the latter with a part of the expected message. The rows
  // sit at the limits: 2 samples a side is the smallest grid, 10000 the largest size, and a height
  // list must have resolution squared entries, so three for a resolution of 2 are refused.
  const struct {
    const char* spec;
    bool ok;
    const char* error_part;
  } cases[] = {
      {R"("terrain:hills")", true, ""},
      {R"("terrain:flat")", true, ""},
      {R"("terrain:hills?seed=12")", true, ""},
      {R"({"resolution": 2, "size": [10, 5, 10], "heights": [0, 1, 2, 3]})", true, ""},
      {R"("terrain:mountains")", false, "mountains"},
      {R"("terrain:hills?size=3")", false, "size=3"},
      {R"({"resolution": 1})", false, "resolution"},
      {R"({"resolution": 2, "heights": [1, 2, 3]})", false, "heights"},
      {R"({"size": [0, 5, 10]})", false, "size"},
      // Beyond any level: the noise would convert coordinates past an int's range.
      {R"({"size": [1e23, 5, 1e23]})", false, "none over 10000"},
      {R"({"size": [200, 1e23, 200]})", false, "none over 10000"},
      {R"({"resolution": 2, "size": [10000, 10000, 10000]})", true, ""},
      // Whole numbers beyond an int are refused, not wrapped into range (2^32 + 2 would read 2).
      {R"({"resolution": 4294967298})", false, "from 2 to 4097"},
      {R"({"resolution": 18446744073709551615})", false, "from 2 to 4097"},
      {R"({"resolution": -4294967295})", false, "from 2 to 4097"},
      {R"({"image": "terrain/none.png"})", false, "none.png"},
      {R"("terrain/missing.json")", false, "missing.json"},
  };
  // An empty folder as the base for relative paths, so the image and the file named in the last
  // rows cannot be found.
  testing_support::TempDir dir;
  for (const auto& c : cases) {
    std::string error;
    auto d = TerrainData::from_spec(testing_support::json_document(c.spec).root(), dir.path().string(), error);
    EXPECT_EQ(d != nullptr, c.ok) << c.spec << ": " << error;
    if (!c.ok) {
      EXPECT_NE(error.find(c.error_part), std::string::npos) << c.spec << ": " << error;
    }
  }
  std::string error;
  // These descriptions name no file, so the base folder can be left empty.
  auto a = TerrainData::from_spec(engine::JsonDocument::string("terrain:hills?seed=3").root(), "", error);
  auto b = TerrainData::from_spec(engine::JsonDocument::string("terrain:hills?seed=3").root(), "", error);
  auto other = TerrainData::from_spec(engine::JsonDocument::string("terrain:hills?seed=4").root(), "", error);
  EXPECT_EQ(a->heights(), b->heights()) << "the same seed, the same land";
  EXPECT_NE(a->heights(), other->heights());
  auto explicit_heights = TerrainData::from_spec(
      testing_support::json_document(R"({"resolution": 2, "size": [10, 5, 10], "heights": [0, 1, 2, 9]})").root(), "", error);
  // The list runs along x first, then z, so sample(1, 1) is the fourth value; 9 is cut to the
  // height of 5.
  EXPECT_EQ(explicit_heights->sample(1, 1), 5.0f) << "heights are clamped to the terrain's height";
  // The single cell is 10 m wide, so x = 5 lies halfway between the heights 0 and 1.
  EXPECT_NEAR(explicit_heights->height_at(5, 0), 0.5f, 1e-5f);
}

}  // namespace

// The terrain contact's quick test for points well above the ground: whenever it calls a
// point clear, the exact distance along the surface's normal must exceed the clearance,
// or a contact would be lost. Steep cells (cliffs) are where a careless bound fails.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "engine/physics/internal/terrain_contact.h"

namespace {

using engine::physics_internal::TerrainShape;

constexpr int kSamples = 17;

// Gentle hills, a 6 m cliff across the middle and single spikes: every kind of cell.
std::vector<float> rough_heights() {
  std::vector<float> h(kSamples * kSamples);
  for (int j = 0; j < kSamples; ++j)
    for (int i = 0; i < kSamples; ++i) {
      float y = 1.5f * std::sin(float(i) * 0.7f) * std::cos(float(j) * 0.5f);
      if (i >= kSamples / 2) y += 6;
      if ((i * 7 + j * 3) % 11 == 0) y += 4;
      h[size_t(j * kSamples + i)] = y;
    }
  return h;
}

struct Grid {
  std::vector<float> heights = rough_heights();
  TerrainShape shape{kSamples, kSamples, heights.data(), -2.0f, 12.0f, 1, false};
  explicit Grid(float spacing_x, float spacing_z) { shape.setLocalScaling(btVector3(spacing_x, 1, spacing_z)); }
};

float exact_distance(const TerrainShape& shape, const btVector3& p, bool& found) {
  btVector3 on_plane, n;
  found = shape.surface_below(p, on_plane, n);
  return found ? (p - on_plane).dot(n) : 0.0f;
}

TEST(TerrainContact, APointCalledClearIsFartherThanTheClearance) {
  // Wide and narrow cells: the narrower the cell, the steeper the same height step.
  for (const auto& [sx, sz] : {std::pair{1.0f, 1.0f}, std::pair{0.25f, 2.0f}, std::pair{3.0f, 0.5f}}) {
    Grid grid(sx, sz);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> across_x(-0.5f * sx * (kSamples - 1), 0.5f * sx * (kSamples - 1));
    std::uniform_real_distribution<float> across_z(-0.5f * sz * (kSamples - 1), 0.5f * sz * (kSamples - 1));
    std::uniform_real_distribution<float> height(-8.0f, 14.0f);
    int called_clear = 0;
    for (int k = 0; k < 20000; ++k) {
      const btVector3 p(across_x(random), height(random), across_z(random));
      for (float clearance : {0.02f, 0.5f, 3.0f}) {
        if (!grid.shape.surely_clear_above(p, clearance)) continue;
        ++called_clear;
        bool found = false;
        const float d = exact_distance(grid.shape, p, found);
        ASSERT_TRUE(found) << "a point called clear lies over the grid";
        ASSERT_GT(d, clearance) << "at (" << p.x() << ", " << p.y() << ", " << p.z() << "), cells " << sx << " x " << sz;
      }
    }
    EXPECT_GT(called_clear, 1000) << "the quick test should take most points high above the ground";
  }
}

TEST(TerrainContact, NothingIsClearNearTheGroundOrOffTheGrid) {
  Grid grid(1, 1);
  for (const btVector3 below : {btVector3(0.3f, 0, 0.4f), btVector3(-5.2f, 0, 3.1f), btVector3(6.6f, 0, -7.3f)}) {
    btVector3 on_plane, n;
    ASSERT_TRUE(grid.shape.surface_below(below, on_plane, n));
    // 1 cm above the surface, measured along its normal.
    const float ground = on_plane.y() - ((below.x() - on_plane.x()) * n.x() + (below.z() - on_plane.z()) * n.z()) / n.y();
    const btVector3 near_ground(below.x(), ground + 0.01f / n.y(), below.z());
    EXPECT_FALSE(grid.shape.surely_clear_above(near_ground, 0.02f)) << below.x() << ", " << below.z();
  }
  EXPECT_FALSE(grid.shape.surely_clear_above(btVector3(100, 50, 0), 0.02f)) << "beyond the grid";
  EXPECT_FALSE(grid.shape.surely_clear_above(btVector3(0, NAN, 0), 0.02f)) << "not a number";
  EXPECT_FALSE(grid.shape.surely_clear_above(btVector3(NAN, 50, 0), 0.02f)) << "not a number";
}

}  // namespace

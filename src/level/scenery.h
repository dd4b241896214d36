// Small level pieces: the ground that the terrain mesh and the physics share, walls that
// stand on it, and the slow spin of pickups.
#pragma once

#include "engine/core/component.h"
#include "engine/core/registry.h"
#include "engine/math/vec.h"

namespace game {

// On a terrain object: gives its height-field collider the terrain's heights, so the
// ground the tanks drive on is the ground that is drawn.
class GroundTerrain final : public engine::Behaviour {
 public:
  void on_create() override;
  static void describe(engine::ClassBuilder<GroundTerrain>&) {}
};

// Places its object on the ground when the level starts: level files give x and z and
// the height above the terrain, so a change of the land never buries a tank or a cog.
// With a `radius`, the height is taken above the highest ground within it, so that a
// broad thing (the end pad) stands clear of a slope all round.
class SnapToGround final : public engine::Behaviour {
 public:
  float height = 0;  // above the ground
  float radius = 0;
  void on_create() override;
  static void describe(engine::ClassBuilder<SnapToGround>& c) {
    c.field("height", &SnapToGround::height).field("radius", &SnapToGround::radius);
  }
};

// On a boundary wall (a box collider and a box mesh along one edge of the map): stands the
// wall on the ground all along its length. The wall is laid as segments, each reaching from
// below the lowest ground under it to `height` above the highest, and drawn `shown_height`
// above it, so that no hill buries the wall and no hollow opens a gap under it. The
// segments carry the wall's tag and layer; the authored box gives the line and thickness.
class BoundaryWall final : public engine::Behaviour {
 public:
  float segment_length = 8;  // along the wall
  float height = 3;          // the collider's top above the highest ground under a segment
  float shown_height = 1.2f; // the drawn wall's top above that ground
  void on_create() override;
  static void describe(engine::ClassBuilder<BoundaryWall>& c) {
    c.field("segment_length", &BoundaryWall::segment_length)
        .field("height", &BoundaryWall::height)
        .field("shown_height", &BoundaryWall::shown_height);
  }
};

// Turns its object about its own vertical axis (degrees per second of game time).
class Spin final : public engine::Behaviour {
 public:
  float speed = 90;
  void on_frame() override;
  static void describe(engine::ClassBuilder<Spin>& c) { c.field("speed", &Spin::speed); }
};

}  // namespace game

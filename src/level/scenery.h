// Small level pieces: the ground that the terrain mesh and the physics share, and the
// slow spin of pickups.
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
class SnapToGround final : public engine::Behaviour {
 public:
  float height = 0;  // above the ground
  void on_create() override;
  static void describe(engine::ClassBuilder<SnapToGround>& c) { c.field("height", &SnapToGround::height); }
};

// Turns its object about its own vertical axis (degrees per second of game time).
class Spin final : public engine::Behaviour {
 public:
  float speed = 90;
  void on_frame() override;
  static void describe(engine::ClassBuilder<Spin>& c) { c.field("speed", &Spin::speed); }
};

}  // namespace game

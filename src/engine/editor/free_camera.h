// The editor's camera, flown by hand: a position, a heading and a pitch. Moves are in
// the camera's own frame (x right, y up, z ahead), turns in degrees.
#pragma once

#include "engine/math/quat.h"
#include "engine/math/vec.h"

namespace engine {

class Transform;

class FreeCamera {
 public:
  Vec3 position{100, 60, -10};
  float yaw = 0;     // degrees about the vertical, 0 looks along +z
  float pitch = 35;  // degrees down
  float speed = 25;  // metres a second

  void look(float yaw_degrees, float pitch_degrees);
  // `move` in the camera's frame, scaled by speed and the elapsed seconds.
  void fly(Vec3 move, float seconds);
  // Looks at `target` from `distance` metres away along the current heading.
  void frame(Vec3 target, float distance);
  Quat rotation() const { return Quat::euler(pitch, yaw, 0); }
  void apply(Transform& t) const;
};

}  // namespace engine

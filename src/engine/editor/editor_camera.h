// The editor's camera: it looks at a pivot point from some distance, along a heading and a
// pitch. A designer orbits it about the pivot, pans the pivot across the view, zooms in
// and out, flies the pivot over the ground, and focuses it on the picked object.
#pragma once

#include "engine/math/quat.h"
#include "engine/math/vec.h"

namespace engine {

class Transform;

class EditorCamera {
 public:
  static constexpr float kMinPitch = -85, kMaxPitch = 89;
  static constexpr float kMinDistance = 2, kMaxDistance = 1500;

  Vec3 pivot{100, 0, 100};
  // The heading: degrees clockwise from +z seen from above (90 looks along +x).
  float yaw = 0;
  // Degrees below the horizon: positive looks down (90 straight down), negative up.
  float pitch = 40;
  float distance = 80;  // metres from the pivot

  Quat rotation() const { return Quat::euler(pitch, yaw, 0); }
  Vec3 position() const;
  Vec3 forward() const;

  // Sets the heading and pitch, still looking at the pivot.
  void look(float yaw_degrees, float pitch_degrees);
  // Turns about the pivot by these many degrees.
  void orbit(float yaw_degrees, float pitch_degrees);
  // Moves the pivot across the view so that what is at the pivot's distance follows a
  // pointer moved by `pixels` (x right, y down) in a view `view_height` pixels tall.
  void pan(Vec2 pixels, float view_height, float field_of_view);
  // Wheel steps: each brings the camera 15 % nearer the pivot (negative: farther).
  void zoom(float steps);
  // `move` in the camera's frame flattened onto the ground (x right, y up, z ahead),
  // at a speed that grows with the distance.
  void fly(Vec3 move, float seconds);
  // Looks at `target` from far enough to see `radius` metres around it.
  void focus(Vec3 target, float radius);
  // Looks at `target` from `distance_from` metres.
  void frame(Vec3 target, float distance_from);
  void apply(Transform& t) const;
};

}  // namespace engine

// The handles drawn on the picked object: arrows that move it along x, y or z, a square
// that moves it over the ground, and a ring that turns it about the vertical, with grid
// and angle snapping and an option to keep what is moved on the ground. The shape is
// worked out on the screen (a constant size whatever the distance); a drag turns the
// pointer's ray into the object's new pose.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "engine/editor/picking.h"
#include "engine/math/quat.h"
#include "engine/math/vec.h"

namespace engine {

class Camera;

namespace editor {

struct Snapping {
  bool grid = true;
  float grid_step = 1;  // metres
  bool angle = true;
  float angle_step = 15;  // degrees
  bool ground = true;     // moving over the ground keeps the object on it
};

// `value` to the nearest multiple of `step` (a step of 0 or less leaves it).
float snap(float value, float step);

enum class GizmoPart { None, MoveX, MoveY, MoveZ, MoveGround, Rotate };

// Where the handles show, in window pixels from the top-left.
struct GizmoShape {
  bool visible = false;
  Vec2 centre;
  Vec2 tip_x, tip_y, tip_z;  // the arrows' ends
  std::vector<Vec2> ring;    // the turning ring, closed
  float square = 0;          // half the ground square's side
  float arrow_metres = 0;    // the arrows' length in the world
};

// The handles of an object at `position` as `camera` sees it on a screen `screen_height`
// pixels tall, about `pixels` long.
GizmoShape gizmo_shape(const Camera& camera, Vec3 position, float screen_height, float pixels = 90);
// The handle under the pointer (top-left pixels), within a few pixels.
GizmoPart gizmo_hit(const GizmoShape& shape, Vec2 pointer);

// One drag of a handle, from the press to the release.
class GizmoDrag {
 public:
  // `ground`: the ground height under a point, when there is ground.
  using Ground = std::function<std::optional<float>(Vec3)>;
  bool start(GizmoPart part, Vec3 position, Quat rotation, const Ray& ray);
  GizmoPart part() const { return handle_; }
  // The pose for the pointer's ray now.
  Vec3 position(const Ray& ray, const Snapping& snapping, const Ground& ground) const;
  Quat rotation(const Ray& ray, const Snapping& snapping) const;
  bool moves() const { return handle_ != GizmoPart::None && handle_ != GizmoPart::Rotate; }

 private:
  GizmoPart handle_ = GizmoPart::None;
  Vec3 start_position_;
  Quat start_rotation_;
  Vec3 grab_;  // where the ray met the handle at the press
  float start_angle_ = 0;
};

}  // namespace editor
}  // namespace engine

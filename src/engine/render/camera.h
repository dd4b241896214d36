// Cameras: a view of the scene with a field of view, near and far clip planes, an
// aspect ratio taken from the screen, a depth order among cameras, a clear mode (the
// sky gradient, a colour, depth only or nothing) and conversions between screen
// pixels and world points.
#pragma once

#include "engine/core/component.h"
#include "engine/core/registry.h"
#include "engine/math/color.h"
#include "engine/math/mat4.h"
#include "engine/math/rect.h"

namespace engine {

enum class CameraClear { Sky, SolidColor, DepthOnly, Nothing };

class Camera final : public Component {
 public:
  static void describe(ClassBuilder<Camera>& c);

  float field_of_view = 60;  // vertical, degrees
  float near_clip_plane = 0.3f;
  float far_clip_plane = 1000;
  float depth = 0;  // cameras draw in increasing depth order
  CameraClear clear_flags = CameraClear::Sky;
  Color background_color{0.32f, 0.55f, 0.82f, 1};
  Vec2 viewport_position{0, 0};  // normalised, bottom-left
  Vec2 viewport_size{1, 1};
  int culling_mask = -1;  // bit per layer

  // Width over height of the camera's part of the screen.
  float aspect() const;
  // The camera's part of the screen in pixels, origin bottom-left.
  Rect pixel_rect() const;
  // World to view (+Z ahead, scale ignored) and view to clip space.
  Mat4 view_matrix() const;
  Mat4 projection_matrix() const;
  // Screen pixels (x, y from the bottom-left) and a distance `z` ahead of the camera
  // to a world point, and back (the returned z is the distance ahead).
  Vec3 screen_to_world_point(Vec3 screen) const;
  Vec3 world_to_screen_point(Vec3 world) const;

  std::string clear_name() const;
  void set_clear_name(std::string name);

  // The enabled camera tagged "MainCamera" in the engine's active scene, else the enabled
  // camera with the lowest depth; null when there is none.
  static Camera* main(Engine& engine);

  void on_enable() override;
  void on_disable() override;
};

}  // namespace engine

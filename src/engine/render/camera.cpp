/*
 * Turns a camera's fields and its object's transform into a pixel rectangle, view and projection
 * matrices, and conversions between screen and world points. The rectangle is the root of the
 * rest: the aspect ratio comes from it, and the projection and both conversions use that ratio, so
 * they agree on one viewport. Enabling and disabling keep the camera in the render world's list,
 * which the search for the main camera reads when the engine has a render system.
 */
#include "engine/render/camera.h"

#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/render/render_system.h"
#include "engine/render/render_world.h"
#include "engine/render/screen.h"

namespace engine {

void Camera::describe(ClassBuilder<Camera>& c) {
  c.field("field_of_view", &Camera::field_of_view)
      .field("near_clip_plane", &Camera::near_clip_plane)
      .field("far_clip_plane", &Camera::far_clip_plane)
      .field("depth", &Camera::depth)
      .property("clear_flags", &Camera::clear_name, &Camera::set_clear_name)
      .choices({"sky", "color", "depth", "nothing"})
      .field("background_color", &Camera::background_color)
      .field("viewport_position", &Camera::viewport_position)
      .field("viewport_size", &Camera::viewport_size)
      .field("culling_mask", &Camera::culling_mask)
      .op("aspect", &Camera::aspect)
      .op("screen_to_world_point", &Camera::screen_to_world_point)
      .op("world_to_screen_point", &Camera::world_to_screen_point);
}

// The position is clamped to 0..1 and the size cut to what is left: position 0.75 with size 0.5 on
// a 1280-pixel-wide screen gives x 960 and width 320. The floor of one pixel keeps later divisions
// by width and height finite.
Rect Camera::pixel_rect() const {
  const Screen& screen = Screen::of(engine());
  const float w = float(screen.width()), h = float(screen.height());
  const float vx = clamp01(viewport_position.x), vy = clamp01(viewport_position.y);
  const float vw = std::min(std::max(viewport_size.x, 0.0f), 1 - vx);
  const float vh = std::min(std::max(viewport_size.y, 0.0f), 1 - vy);
  return {vx * w, vy * h, std::max(vw * w, 1.0f), std::max(vh * h, 1.0f)};
}

float Camera::aspect() const {
  const Rect r = pixel_rect();
  return r.width / r.height;
}

// Inverts the camera's pose by moving the world first and then turning it; the reverse order would
// rotate about the wrong point. An unrotated camera at z -10 sees the world origin at z 10.
Mat4 Camera::view_matrix() const {
  const Transform& t = transform();
  return Mat4::rotation(t.rotation().inverse()) * Mat4::translation(-t.position());
}

// Bad fields are corrected here without being changed: near 0.3 with far 0.1 projects with far
// 0.31. The angle stays off 0 and 180 degrees, where the tangent is zero or unbounded.
Mat4 Camera::projection_matrix() const {
  const float n = std::max(near_clip_plane, 0.001f);
  const float f = std::max(far_clip_plane, n + 0.01f);
  const float fov = std::clamp(field_of_view, 1.0f, 179.0f);
  return Mat4::perspective(fov, aspect(), n, f);
}

Vec3 Camera::screen_to_world_point(Vec3 screen) const {
  const Rect r = pixel_rect();
  const float ndc_x = 2 * (screen.x - r.x) / r.width - 1;
  const float ndc_y = 2 * (screen.y - r.y) / r.height - 1;
  // Half the view's height at distance 1. At 60 degrees it is about 0.577, so with aspect 16:9 the
  // middle of the right edge at z 10 lies about 10.3 to the right.
  const float half = std::tan(std::clamp(field_of_view, 1.0f, 179.0f) * kDeg2Rad * 0.5f);
  const Vec3 local{ndc_x * half * aspect() * screen.z, ndc_y * half * screen.z, screen.z};
  return transform().position() + transform().rotation() * local;
}

Vec3 Camera::world_to_screen_point(Vec3 world) const {
  const Rect r = pixel_rect();
  const Vec3 v = transform().rotation().inverse() * (world - transform().position());
  const float half = std::tan(std::clamp(field_of_view, 1.0f, 179.0f) * kDeg2Rad * 0.5f);
  // A point on the camera's plane has no projection; keep it finite.
  const float z = std::fabs(v.z) < 1e-6f ? (v.z < 0 ? -1e-6f : 1e-6f) : v.z;
  const float ndc_x = v.x / (z * half * aspect()), ndc_y = v.y / (z * half);
  // Returns the true v.z, not the adjusted divisor, so a caller can tell a point behind the camera
  // by its negative z; its x and y come out mirrored.
  return {r.x + (ndc_x + 1) * 0.5f * r.width, r.y + (ndc_y + 1) * 0.5f * r.height, v.z};
}

std::string Camera::clear_name() const {
  switch (clear_flags) {
    case CameraClear::Sky: return "sky";
    case CameraClear::SolidColor: return "color";
    case CameraClear::DepthOnly: return "depth";
    case CameraClear::Nothing: return "nothing";
  }
  return "sky";
}

void Camera::set_clear_name(std::string name) {
  if (name == "sky" || name == "skybox") clear_flags = CameraClear::Sky;
  else if (name == "color" || name == "solid_color") clear_flags = CameraClear::SolidColor;
  else if (name == "depth" || name == "depth_only") clear_flags = CameraClear::DepthOnly;
  else if (name == "nothing") clear_flags = CameraClear::Nothing;
  else log_error("Camera on " + this->name() + ": unknown clear flags \"" + name + "\" (sky, color, depth, nothing)");
}

Camera* Camera::main(Engine& engine) {
  // The render system keeps the live cameras; a walk over the whole scene is only for an
  // engine without one. (Every name tag asks each frame: 25 tanks walking the scene cost a
  // full match's server most of its time.)
  auto* system = engine.system<RenderSystem>();
  const std::vector<Camera*> cameras =
      system ? system->world().cameras : engine.scene().find_components<Camera>();
  Camera* tagged = nullptr;
  Camera* lowest = nullptr;
  for (Camera* c : cameras) {
    if (!c->is_active_and_enabled()) continue;
    // The first enabled tagged camera in list order wins. Equal depths keep the earlier camera,
    // because the comparison below is strict.
    if (!tagged && c->game_object().compare_tag("MainCamera")) tagged = c;
    if (!lowest || c->depth < lowest->depth) lowest = c;
  }
  return tagged ? tagged : lowest;
}

void Camera::on_enable() {
  if (auto* w = RenderWorld::of(*this)) RenderWorld::join(w->cameras, this);
}

void Camera::on_disable() {
  if (auto* w = RenderWorld::of(*this)) RenderWorld::leave(w->cameras, this);
}

}  // namespace engine

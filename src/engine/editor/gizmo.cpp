#include "engine/editor/gizmo.h"

#include <algorithm>
#include <cmath>

#include "engine/render/camera.h"

namespace engine::editor {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kHitPixels = 8;
constexpr int kRingPoints = 48;

float segment_distance(Vec2 p, Vec2 a, Vec2 b) {
  const Vec2 ab = b - a;
  const float len2 = Vec2::dot(ab, ab);
  const float t = len2 > 0 ? std::clamp(Vec2::dot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
  return (p - (a + ab * t)).length();
}

// The heading of a point about a centre, seen from above: degrees clockwise from +z.
float heading(Vec3 centre, Vec3 p) { return std::atan2(p.x - centre.x, p.z - centre.z) * 180.0f / kPi; }

}  // namespace

float snap(float value, float step) { return step > 0 ? std::round(value / step) * step : value; }

GizmoShape gizmo_shape(const Camera& camera, Vec3 position, float screen_height, float pixels) {
  GizmoShape s;
  auto to_screen = [&](Vec3 world, bool& ahead) {
    const Vec3 p = camera.world_to_screen_point(world);
    ahead = ahead && p.z > camera.near_clip_plane;
    return Vec2(p.x, screen_height - p.y);
  };
  const Vec3 centre = camera.world_to_screen_point(position);
  if (centre.z <= camera.near_clip_plane) return s;
  // The arrows keep about `pixels` on the screen at any distance.
  const float view_height = camera.pixel_rect().height;
  const float half = std::tan(camera.field_of_view * 0.5f * kPi / 180.0f);
  s.arrow_metres = pixels * 2 * centre.z * half / std::max(view_height, 1.0f);
  bool ahead = true;
  s.centre = to_screen(position, ahead);
  s.tip_x = to_screen(position + Vec3(s.arrow_metres, 0, 0), ahead);
  s.tip_y = to_screen(position + Vec3(0, s.arrow_metres, 0), ahead);
  s.tip_z = to_screen(position + Vec3(0, 0, s.arrow_metres), ahead);
  const float ring_metres = s.arrow_metres * 1.25f;
  for (int i = 0; i <= kRingPoints; ++i) {
    const float a = 2 * kPi * float(i) / float(kRingPoints);
    s.ring.push_back(to_screen(position + Vec3(std::sin(a) * ring_metres, 0, std::cos(a) * ring_metres), ahead));
  }
  s.square = 9;
  s.visible = ahead;
  return s;
}

GizmoPart gizmo_hit(const GizmoShape& s, Vec2 p) {
  if (!s.visible) return GizmoPart::None;
  if (std::fabs(p.x - s.centre.x) <= s.square && std::fabs(p.y - s.centre.y) <= s.square) return GizmoPart::MoveGround;
  struct Near {
    GizmoPart h;
    float d;
  } best{GizmoPart::None, kHitPixels};
  auto consider = [&](GizmoPart h, float d) {
    if (d < best.d) best = {h, d};
  };
  consider(GizmoPart::MoveX, segment_distance(p, s.centre, s.tip_x));
  consider(GizmoPart::MoveY, segment_distance(p, s.centre, s.tip_y));
  consider(GizmoPart::MoveZ, segment_distance(p, s.centre, s.tip_z));
  for (std::size_t i = 0; i + 1 < s.ring.size(); ++i) consider(GizmoPart::Rotate, segment_distance(p, s.ring[i], s.ring[i + 1]) + 1);
  return best.h;
}

namespace {
Vec3 axis_of(GizmoPart h) {
  switch (h) {
    case GizmoPart::MoveX: return {1, 0, 0};
    case GizmoPart::MoveY: return {0, 1, 0};
    case GizmoPart::MoveZ: return {0, 0, 1};
    default: return {};
  }
}
}  // namespace

bool GizmoDrag::start(GizmoPart handle, Vec3 position, Quat rotation, const Ray& ray) {
  handle_ = GizmoPart::None;
  start_position_ = position;
  start_rotation_ = rotation;
  std::optional<Vec3> grab;
  if (handle == GizmoPart::MoveGround || handle == GizmoPart::Rotate) grab = ray_at_height(ray, position.y);
  else if (handle != GizmoPart::None) grab = ray_axis_point(ray, position, axis_of(handle));
  if (!grab) return false;
  grab_ = *grab;
  start_angle_ = heading(position, *grab);
  handle_ = handle;
  return true;
}

Vec3 GizmoDrag::position(const Ray& ray, const Snapping& snapping, const Ground& ground) const {
  Vec3 p = start_position_;
  if (handle_ == GizmoPart::MoveGround) {
    auto at = ray_at_height(ray, start_position_.y);
    if (!at) return p;
    p.x += at->x - grab_.x;
    p.z += at->z - grab_.z;
  } else if (handle_ == GizmoPart::MoveX || handle_ == GizmoPart::MoveY || handle_ == GizmoPart::MoveZ) {
    auto at = ray_axis_point(ray, start_position_, axis_of(handle_));
    if (!at) return p;
    p = p + (*at - grab_);
  } else {
    return p;
  }
  if (snapping.grid) {
    // The grid is the world's: snapped objects line up with each other.
    if (handle_ != GizmoPart::MoveY) {
      if (handle_ != GizmoPart::MoveZ) p.x = snap(p.x, snapping.grid_step);
      if (handle_ != GizmoPart::MoveX) p.z = snap(p.z, snapping.grid_step);
    } else {
      p.y = snap(p.y, snapping.grid_step);
    }
  }
  if (snapping.ground && handle_ != GizmoPart::MoveY && ground)
    if (auto g = ground(p)) p.y = *g;
  return p;
}

Quat GizmoDrag::rotation(const Ray& ray, const Snapping& snapping) const {
  if (handle_ != GizmoPart::Rotate) return start_rotation_;
  auto at = ray_at_height(ray, start_position_.y);
  if (!at) return start_rotation_;
  float turn = heading(start_position_, *at) - start_angle_;
  while (turn > 180) turn -= 360;
  while (turn < -180) turn += 360;
  if (snapping.angle) {
    // The heading itself lands on the step, not only the turn.
    const float start_heading = start_rotation_.euler_angles().y;
    turn = snap(start_heading + turn, snapping.angle_step) - start_heading;
  }
  return Quat::euler(0, turn, 0) * start_rotation_;
}

}  // namespace engine::editor

#include "level/name_tag.h"

#include <algorithm>

namespace game {

namespace {

constexpr float kOwnSizeAt = 20;   // metres from the camera where a tag shows at its own size
constexpr float kSmallest = 0.3f;  // nearer than 6 m a tag grows on the screen as it comes
constexpr float kLargest = 6;      // farther than 120 m it shrinks

}  // namespace

void show_name_tag(engine::Transform& tag, const engine::Camera& camera) {
  const engine::Transform& eye = camera.transform();
  tag.set_rotation(eye.rotation());
  const float away = engine::Vec3::distance(tag.position(), eye.position());
  const float s = std::clamp(away / kOwnSizeAt, kSmallest, kLargest);
  tag.set_local_scale(engine::Vec3(s, s, s));
}

}  // namespace game

// A tank far from the player's tank does not need its body simulated: nothing out there
// can push it, and a dozen tanks' contacts with the terrain are most of a level's physics.
// Such a body rests: it is held kinematic and laid each physics step on the terrain under
// it, tilted to the slope as the simulated body would settle. Coming near the player, being
// hit or dying wakes it, and it goes on simulated from the pose it was laid in.
#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "enemy/enemy.h"
#include "level/game_control.h"

namespace game {

using engine::Quat;
using engine::Vec3;

namespace {

constexpr float kWakeShare = 0.8f;    // wakes within this share of the rest distance

}  // namespace

void Enemy::find_ground() {
  if (!rb) return;
  hull_ = rb->game_object().get_component<engine::BoxCollider>();
  const auto fields = game_object().scene()->find_components<engine::HeightFieldCollider>(false);
  ground_ = fields.empty() ? nullptr : fields.front();
}

// A bot counts every other participant of the match; a single-player enemy the player's tank.
bool Enemy::player_within(float distance) const {
  if (!GC) return false;
  const Vec3 here = transform().position();
  if (Network) {
    return std::any_of(GC->Players.begin(), GC->Players.end(), [&](const auto& entry) {
      return entry && entry.get() != &game_object() && Vec3::distance(entry->transform().position(), here) < distance;
    });
  }
  return GC->Player && Vec3::distance(GC->Player->transform().position(), here) < distance;
}

void Enemy::rest_or_wake() {
  if (!rb) return;
  const bool may_rest = rest_beyond > 0 && !Dying && ground_ && hull_;
  if (resting_) {
    if (!may_rest || player_within(rest_beyond * kWakeShare) || !lay_on_ground()) wake_body();
  } else if (may_rest && !player_within(rest_beyond)) {
    resting_ = true;
    rb->set_is_kinematic(true);
    if (!lay_on_ground()) wake_body();
  }
}

// The box's bottom is laid on the plane through the terrain under its four bottom corners,
// raised where the terrain under its middle is higher (a crest). Only the terrain counts:
// the root's height, from the navigation mesh, is too coarse on hills to say whether the
// tank drives on something else. False off the terrain's grid.
//
// The pose is worked out under the root, which its agent turns only about the vertical,
// so that writing it costs no matrix inverse.
bool Enemy::lay_on_ground() {
  static const Quat body_yaw = Quat::euler(0, kBodyYaw, 0);
  const engine::Transform& root = transform();
  const Vec3 base = root.position();
  const Vec3 field_at = ground_->transform().position(), field_size = ground_->size();
  if (base.x < field_at.x || base.z < field_at.z || base.x > field_at.x + field_size.x ||
      base.z > field_at.z + field_size.z)
    return false;
  const Quat yaw = root.rotation() * body_yaw;
  const Vec3 centre = hull_->center(), half = hull_->size() * 0.5f;
  auto ground_at = [&](float x, float z) { return ground_->sample_height(base + yaw * Vec3(centre.x + x, 0, centre.z + z)); };
  const float middle = ground_at(0, 0);
  const float front_left = ground_at(half.x, half.z), front_right = ground_at(half.x, -half.z);
  const float back_left = ground_at(-half.x, half.z), back_right = ground_at(-half.x, -half.z);
  const float mean = (front_left + front_right + back_left + back_right) * 0.25f;
  const float rise_along = (front_left + front_right - back_left - back_right) / (4 * half.x);
  const float rise_across = (front_left + back_left - front_right - back_right) / (4 * half.z);
  const Vec3 slope_normal = body_yaw * Vec3(-rise_along, 1, -rise_across).normalized();  // under the root
  const Quat rotation = Quat::from_to(Vec3::up(), slope_normal) * body_yaw;
  const Vec3 bottom_middle = rotation * Vec3(centre.x, centre.y - half.y, centre.z);
  const float height = mean + std::max(0.0f, middle - mean) - base.y - bottom_middle.y;
  rb->transform().set_local_pose({0, height, 0}, rotation);
  return true;
}

void Enemy::wake_body() {
  resting_ = false;
  if (rb) rb->set_is_kinematic(false);
}

}  // namespace game

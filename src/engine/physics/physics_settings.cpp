/*
 * Stores gravity and the ignored layer pairs, and pushes both to the physics world together
 * whenever either changes or the component is enabled. The setters check their input first and
 * store it even while the component is disabled; apply() then returns early, and on_enable sends
 * the stored values once it has found the system. Disabling puts the world's defaults back.
 */
#include "engine/physics/physics_settings.h"

#include <cmath>

#include "engine/core/engine.h"
#include "engine/log/log.h"
#include "engine/physics/internal/physics_world.h"
#include "engine/physics/physics_system.h"

namespace engine {

PhysicsSettings::~PhysicsSettings() = default;

void PhysicsSettings::on_enable() {
  system_ = engine().system<PhysicsSystem>();
  apply();
}

void PhysicsSettings::on_disable() {
  if (system_) system_->reset_settings();
  system_ = nullptr;
}

void PhysicsSettings::set_gravity(Vec3 gravity) {
  if (!gravity.is_finite()) {
    log_error("PhysicsSettings on " + name() + ": gravity " + to_string(gravity) + " is not finite; kept " +
              to_string(gravity_));
    return;
  }
  gravity_ = gravity;
  apply();
}

void PhysicsSettings::set_ignored_layer_pairs(std::vector<Vec2> pairs) {
  std::vector<Vec2> kept;
  for (Vec2 p : pairs) {
    // NaN differs from its own floor and is refused here; infinity equals its floor but fails the
    // range test below.
    const bool whole = p.x == std::floor(p.x) && p.y == std::floor(p.y);
    if (!whole || p.x < 0 || p.x > 31 || p.y < 0 || p.y > 31) {
      log_error("PhysicsSettings on " + name() + ": ignored_layer_pairs entry " + to_string(p) +
                " must hold two layers 0 to 31; skipped");
      continue;
    }
    kept.push_back(p);
  }
  ignored_layer_pairs_ = std::move(kept);
  apply();
}

void PhysicsSettings::apply() const {
  if (!system_ || !is_active_and_enabled()) return;
  std::array<std::uint32_t, 32> masks;
  // Every layer starts out colliding with all 32. Clearing both sides keeps the table symmetric:
  // (15, 0) clears bit 0 of masks[15] and bit 15 of masks[0].
  masks.fill(0xffffffffu);
  for (Vec2 p : ignored_layer_pairs_) {
    const unsigned a = unsigned(p.x), b = unsigned(p.y);
    masks[a] &= ~(1u << b);
    masks[b] &= ~(1u << a);
  }
  system_->world().set_gravity(gravity_);
  system_->world().set_collision_masks(masks);
}

void PhysicsSettings::describe(ClassBuilder<PhysicsSettings>& c) {
  c.property("gravity", &PhysicsSettings::gravity, &PhysicsSettings::set_gravity)
      .property("ignored_layer_pairs", &PhysicsSettings::ignored_layer_pairs, &PhysicsSettings::set_ignored_layer_pairs);
}

}  // namespace engine

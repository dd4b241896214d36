// The world's say about the moves a client reports of its own tank, on the server: a tank
// drives on the ground, so it may not rise while well above it, and it may not pass through
// the level's walls. Only the level's fixed geometry counts (colliders without a body): other
// tanks, shells and crates move, and the tank itself is not in its own way. Disabled, it
// has no say.
#pragma once

#include <optional>
#include <string>

#include "engine/core/component.h"
#include "engine/core/registry.h"
#include "engine/math/vec.h"
#include "engine/net/movement_budget.h"

namespace game {

class GroundedMovement final : public engine::Behaviour, public engine::net::MovementWorld {
 public:
  // How high above the ground a tank may be and still climb (a jump off a ramp, a bump).
  float most_above_ground = 4.0f;
  // How far above its pose's origin the tank's body stands, where a wall would stop it.
  float body_height = 0.6f;

  std::string refusal(const engine::GameObject& mover, const engine::net::Pose& from,
                      const engine::net::Pose& to) const override;

  static void describe(engine::ClassBuilder<GroundedMovement>& c);

 private:
  struct Hit {
    engine::Vec3 point;
    std::string name;
  };
  // The first fixed collider along the ray, within `distance`.
  std::optional<Hit> fixed_hit(const engine::GameObject& mover, engine::Vec3 origin, engine::Vec3 direction,
                               float distance) const;
};

}  // namespace game

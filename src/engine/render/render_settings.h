// Scene-wide look: the sky gradient, the ambient light from sky and ground, and the fog
// that thickens toward each camera's far clip plane (so that what the far plane cuts off
// has already faded into the horizon). One per scene, on any object; without one the
// defaults apply.
#pragma once

#include "engine/core/component.h"
#include "engine/core/registry.h"
#include "engine/math/color.h"

namespace engine {

class RenderSettings final : public Component {
 public:
  static void describe(ClassBuilder<RenderSettings>& c);

  Color sky_color{0.30f, 0.56f, 0.90f, 1};      // straight up
  Color horizon_color{0.80f, 0.89f, 0.97f, 1};  // at the horizon; also the fog's colour
  Color ground_color{0.55f, 0.60f, 0.55f, 1};   // below the horizon
  Color ambient_sky{0.62f, 0.72f, 0.88f, 1};    // ambient light from above
  Color ambient_ground{0.42f, 0.38f, 0.32f, 1}; // bounced light from below
  float ambient_intensity = 1;
  bool fog = true;
  float fog_start = 0.6f;  // where the fog begins, as a fraction of the far clip distance

  void on_enable() override;
  void on_disable() override;
};

}  // namespace engine

// Lights: directional (a sun; it shines along its object's forward axis and may cast
// the shadow map) and point lights (a position and a range). The brightest directional
// light is always lit per pixel; the rest share the quality setting's pixel lights and
// the others are lit per vertex.
#pragma once

#include <string>

#include "engine/core/component.h"
#include "engine/core/registry.h"
#include "engine/math/color.h"

namespace engine {

enum class LightType { Directional, Point };

class Light final : public Component {
 public:
  static void describe(ClassBuilder<Light>& c);

  LightType type = LightType::Directional;
  Color color{1.0f, 0.96f, 0.88f, 1};
  float intensity = 1;
  float range = 10;     // point lights
  bool shadows = true;  // directional lights: casts the shadow map

  std::string type_name() const;
  void set_type_name(std::string name);

  void on_enable() override;
  void on_disable() override;
};

}  // namespace engine

// Draws a mesh at its object's pose, its vertex colours multiplied by a tint. Disabling
// the component hides the mesh.
#pragma once

#include "engine/core/component.h"
#include "engine/core/registry.h"
#include "engine/render/mesh.h"

namespace engine {

class MeshRenderer final : public Component {
 public:
  static void describe(ClassBuilder<MeshRenderer>& c);

  MeshRef mesh;
  Color color = Color::white();
  bool cast_shadows = true;
  bool receive_shadows = true;

  void on_enable() override;
  void on_disable() override;
};

}  // namespace engine

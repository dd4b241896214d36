// A full-screen blur applied to what its camera has drawn (the results screen blurs the
// level behind it). Put it on a camera's object; enable it to blur.
#pragma once

#include "engine/core/component.h"
#include "engine/core/registry.h"

namespace engine {

class BlurEffect final : public Component {
 public:
  static void describe(ClassBuilder<BlurEffect>& c);

  float radius = 3;    // pixels of spread per pass at 720 lines
  int iterations = 3;  // more passes, softer
};

}  // namespace engine

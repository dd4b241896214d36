// Two one-line scene actions: a control that returns to the boot scene at once (the way
// back from the credits and the lobby), and a reset that clears the whole preference
// store when its object starts.
#pragma once

#include "engine/core/component.h"
#include "engine/core/registry.h"

namespace frontend {

class EndReturn final : public engine::Behaviour {
 public:
  // Loads build index 0 without a fade or a progress bar.
  void Return();
  static void describe(engine::ClassBuilder<EndReturn>& c);
};

class ResetStuff final : public engine::Behaviour {
 public:
  void on_start() override;
  static void describe(engine::ClassBuilder<ResetStuff>&) {}
};

}  // namespace frontend

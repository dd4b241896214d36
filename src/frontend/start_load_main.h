// The boot scene's controller: applies the display set-up, records whether this process
// is a dedicated server, and loads the main menu (or, on a server, the lobby) in the
// background behind a progress bar.
#pragma once

#include "engine/core/component.h"
#include "engine/core/registry.h"
#include "engine/core/routine.h"
#include "engine/ui/slider.h"

namespace frontend {

// Build indexes the boot scene leads to.
inline constexpr int kMainMenuScene = 1;
inline constexpr int kLobbyScene = 3;

class StartLoadMain final : public engine::Behaviour {
 public:
  engine::Handle<engine::Slider> LSlider;  // "Loading/Progress" below this object when not set
  bool Server = false;                     // a dedicated-server build (the app's --server sets it too)
  int scene = kMainMenuScene;

  void on_start() override;
  engine::Routine ProgressUpdate();

  static void describe(engine::ClassBuilder<StartLoadMain>& c);
};

}  // namespace frontend

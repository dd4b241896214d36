// The on-screen controls' visibility by the device the player uses: shown on a touch
// device from the start and anywhere after a touch, hidden again as soon as a key or a
// game pad is used. It fades the group (its object's CanvasGroup) in and out and lets
// hidden controls take no presses, but never changes whether the object is active:
// whoever shows and hides the controls (the level flow) keeps that meaning.
#pragma once

#include "engine/core/component.h"
#include "engine/core/registry.h"

namespace engine {

class CanvasGroup;

class TouchControls final : public Component {
 public:
  float fade_seconds = 0.15f;  // real time

  // Whether the player's last input asks for the controls (true on a touch device
  // before any input).
  bool wanted() const;
  // The group's alpha now, 0 to 1.
  float visibility() const;

  void on_create() override;
  void on_enable() override;
  void on_frame() override;

  static void describe(ClassBuilder<TouchControls>& c);

 private:
  void apply(float alpha);
  Handle<CanvasGroup> group_;
};

}  // namespace engine

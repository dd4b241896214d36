// The level's cameras: the follow camera that eases behind its target after every frame,
// and the small behaviours that authored camera runs call by name through their events.
#pragma once

#include "engine/core/component.h"
#include "engine/core/registry.h"

namespace game {

class GameControl;

class SmoothCamera final : public engine::Behaviour {
 public:
  engine::Handle<engine::Transform> target;  // empty: the camera stays where it is
  float moveSpeed = 0;    // fraction of the remaining distance covered per second
  float rotateSpeed = 0;  // ten times the fraction of the remaining angle turned per second
  engine::Handle<engine::Transform> myTransform;

  void on_start() override;
  void on_late_frame() override;
  void SetupCamera(engine::Transform* Ttarget);

  static void describe(engine::ClassBuilder<SmoothCamera>& c);
};

// On the intro camera: its clip's events start the typed briefing and hand over to play.
class IntroCameraTriggers final : public engine::Behaviour {
 public:
  engine::Handle<GameControl> GC;
  void TypeCode();
  void End();
  static void describe(engine::ClassBuilder<IntroCameraTriggers>& c);
};

// On the object whose end-pad animation finishes the level.
class TankModelAnimationTrigger final : public engine::Behaviour {
 public:
  engine::Handle<GameControl> GC;
  void on_start() override;
  void CameraEndTrigger();
  static void describe(engine::ClassBuilder<TankModelAnimationTrigger>& c);
};

}  // namespace game

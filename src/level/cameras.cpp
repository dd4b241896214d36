#include "level/cameras.h"

#include "engine/core/engine.h"
#include "engine/math/quat.h"
#include "level/game_control.h"

namespace game {

using engine::Vec3;

void SmoothCamera::on_start() {
  // A bird's-eye start pose for each level, looking straight down.
  const int index = game_object().scene()->build_index();
  Vec3 start(100, 70, 50);
  if (index == 13) start = Vec3(70, 70, 70);
  else if (index == 12) start = Vec3(100, 70, 70);
  else if (index == 10) start = Vec3(150, 140, 120);
  transform().set_pose(start, engine::Quat::euler(90, 0, 0));

  GameControl* gc = find_game_control();
  if (!gc) return;
  if (gc->M) {
    engine::Handle<SmoothCamera> self(this);
    gc->GotCamera = [self](engine::Transform& t) {
      if (self) self->SetupCamera(&t);
    };
    return;
  }
  if (gc->MainCamera) target = &gc->MainCamera->transform();
  myTransform = &transform();
}

void SmoothCamera::SetupCamera(engine::Transform* Ttarget) {
  target = Ttarget;
  myTransform = &transform();
}

void SmoothCamera::on_late_frame() {
  if (!target || !myTransform) return;
  const float dt = float(engine::game_clock().frame_time());
  engine::Transform& me = *myTransform;
  const Vec3 goal = target->position();
  // Proportional approach: each frame covers a fixed share of what is left.
  const float d = Vec3::distance(me.position(), goal);
  me.set_position(Vec3::move_towards(me.position(), goal, d * (moveSpeed * dt)));
  const engine::Quat aim = target->rotation();
  const float a = engine::Quat::angle(me.rotation(), aim);
  me.set_rotation(engine::Quat::rotate_towards(me.rotation(), aim, a * (rotateSpeed * dt) * 0.1f));
}

void SmoothCamera::describe(engine::ClassBuilder<SmoothCamera>& c) {
  c.field("target", &SmoothCamera::target)
      .field("moveSpeed", &SmoothCamera::moveSpeed)
      .field("rotateSpeed", &SmoothCamera::rotateSpeed)
      .field("myTransform", &SmoothCamera::myTransform)
      .op("SetupCamera", &SmoothCamera::SetupCamera);
}

void IntroCameraTriggers::TypeCode() {
  if (GC) GC->TypeCode();
}

void IntroCameraTriggers::End() {
  if (GC && GC->UI) GC->UI->BeginGame();
}

void IntroCameraTriggers::describe(engine::ClassBuilder<IntroCameraTriggers>& c) {
  c.field("GC", &IntroCameraTriggers::GC).op("TypeCode", &IntroCameraTriggers::TypeCode).op("End", &IntroCameraTriggers::End);
}

void TankModelAnimationTrigger::on_start() { GC = find_game_control(); }

void TankModelAnimationTrigger::CameraEndTrigger() {
  if (GC) GC->start_routine(GC->FinishScreen());
}

void TankModelAnimationTrigger::describe(engine::ClassBuilder<TankModelAnimationTrigger>& c) {
  c.field("GC", &TankModelAnimationTrigger::GC).op("CameraEndTrigger", &TankModelAnimationTrigger::CameraEndTrigger);
}

}  // namespace game

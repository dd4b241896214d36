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

  GameControl* gc = find_game_control(engine());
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

namespace {

// Where a follow camera aims for: a target carried by a tank (the tank's camera anchor) is
// taken as if the tank stood level on its heading, so that the view neither tilts with the
// slopes nor rolls over with a wreck; a free target as it is.
struct CameraGoal {
  Vec3 position;
  engine::Quat rotation;
};
CameraGoal level_goal(const engine::Transform& target) {
  const engine::Transform* carrier = target.parent();
  if (!carrier) return {target.position(), target.rotation()};
  Vec3 heading = carrier->forward();
  heading.y = 0;
  // A tank standing on its nose or tail heads where its top points.
  if (heading.sqr_length() < 1e-4f) heading = Vec3(carrier->up().x, 0, carrier->up().z);
  if (heading.sqr_length() < 1e-8f) return {target.position(), target.rotation()};
  const engine::Quat level = engine::Quat::look_rotation(heading.normalized());
  return {carrier->position() + level * target.local_position(), level * target.local_rotation()};
}

}  // namespace

void SmoothCamera::on_late_frame() {
  if (!target || !myTransform) return;
  const float dt = float(engine().clock().frame_time());
  engine::Transform& me = *myTransform;
  const CameraGoal to = level_goal(*target);
  const Vec3 goal = to.position;
  // Proportional approach: each frame covers a fixed share of what is left.
  const float d = Vec3::distance(me.position(), goal);
  me.set_position(Vec3::move_towards(me.position(), goal, d * (moveSpeed * dt)));
  const engine::Quat aim = to.rotation;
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

void TankModelAnimationTrigger::on_start() { GC = find_game_control(engine()); }

void TankModelAnimationTrigger::CameraEndTrigger() {
  if (GC) GC->start_routine(GC->FinishScreen());
}

void TankModelAnimationTrigger::describe(engine::ClassBuilder<TankModelAnimationTrigger>& c) {
  c.field("GC", &TankModelAnimationTrigger::GC).op("CameraEndTrigger", &TankModelAnimationTrigger::CameraEndTrigger);
}

}  // namespace game

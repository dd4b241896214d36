#include "level/bullet.h"

#include "engine/core/engine.h"
#include "engine/render/particle_effect.h"

namespace game {

void bullet::on_create() {
  rb = game_object().get_component<engine::Rigidbody>();
  me = game_object().get_component<engine::MeshRenderer>();
}

void bullet::hide_and_die() {
  if (me) me->set_enabled(false);
  start_routine(Die());
}

void bullet::burst() {
  game_object().set_tag("Untagged");
  play_puff();
  hide_and_die();
}

void bullet::play_puff() {
  if (auto* fx = game_object().get_component<engine::ParticleEffect>()) fx->play();
}

void bullet::on_frame() {
  if (!Auth) return;
  const float speed = rb ? rb->velocity().length() : 0.0f;
  const engine::Vec3 p = transform().position();
  // Only the upper bounds end a shell; a shell at rest (speed exactly 0) stays.
  if ((speed < 5 && speed > 0) || p.x > 400 || p.y > 200 || p.z > 400 || terrain > 10) hide_and_die();
}

void bullet::on_trigger_enter(engine::GameObject& other) {
  if (bulletsound && bulletsound->is_active_and_enabled()) bulletsound->play();
  if (Auth && other.compare_tag("boundary")) {
    if (me) me->set_enabled(false);
    play_puff();
    start_routine(Die());
  }
  // The ground stops a shell where it meets it; the shell then ends there, by its speed
  // or by its steps inside the ground.
  if (Auth && other.compare_tag("Terrain") && rb && !rb->is_kinematic()) {
    rb->set_velocity(engine::Vec3());
    play_puff();
  }
  if (other.compare_tag("bullet")) {
    if (me) me->set_enabled(false);
    play_puff();
    if (Auth) start_routine(Die());
  }
}

void bullet::on_trigger_stay(engine::GameObject& other) {
  if (other.compare_tag("Terrain")) ++terrain;
}

void bullet::on_trigger_exit(engine::GameObject& other) {
  if (other.compare_tag("Terrain")) terrain = 0;
}

engine::Routine bullet::Die() {
  // The end runs once: later starts while it waits change nothing.
  if (dying_) co_return;
  dying_ = true;
  if (rb) rb->sleep();
  co_await engine::wait_seconds(0.3);
  engine::destroy(&game_object());
}

void bullet::describe(engine::ClassBuilder<bullet>& c) {
  c.field("rb", &bullet::rb)
      .field("bulletsound", &bullet::bulletsound)
      .field("smallex", &bullet::smallex)
      .field("terrain", &bullet::terrain)
      .field("me", &bullet::me)
      .field("Auth", &bullet::Auth)
      .routine("Die", &bullet::Die);
}

}  // namespace game

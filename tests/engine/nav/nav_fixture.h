// A test engine with the navigation system (and physics, for colliders and bodies),
// and helpers for the small walkable scenes the navigation tests need.
#pragma once

#include <memory>
#include <string>

#include "engine/nav/nav.h"
#include "engine/physics/physics.h"
#include "support/engine_fixture.h"

namespace nav_test {

class NavTest : public testing_support::EngineTest {
 protected:
  NavTest() {
    engine::register_physics_classes();
    engine::register_nav_classes();
    physics_ = eng().add_system(std::make_unique<engine::PhysicsSystem>());
    nav_ = eng().add_system(std::make_unique<engine::NavSystem>());
  }

  engine::NavSystem& nav() { return *nav_; }
  engine::PhysicsSystem& physics() { return *physics_; }

  // A static box with its top face at `top`, centred at (x, z).
  engine::GameObject* slab(const std::string& name, float x, float z, engine::Vec3 size, float top = 0) {
    engine::GameObject* o = make(name);
    o->transform().set_position({x, top - size.y * 0.5f, z});
    o->add_component<engine::BoxCollider>()->set_size(size);
    return o;
  }

  engine::NavMeshAgent* agent(const std::string& name, engine::Vec3 at, float speed = 5) {
    engine::GameObject* o = make(name);
    o->transform().set_position(at);
    auto* a = o->add_component<engine::NavMeshAgent>();
    a->set_speed(speed);
    a->set_acceleration(20);
    return a;
  }

  static float flat_distance(engine::Vec3 a, engine::Vec3 b) {
    return engine::Vec3(a.x - b.x, 0, a.z - b.z).length();
  }

 private:
  engine::PhysicsSystem* physics_;
  engine::NavSystem* nav_;
};

}  // namespace nav_test

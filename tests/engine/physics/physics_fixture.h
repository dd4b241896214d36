// A test engine with the physics system, one physics step per frame, and helpers that
// build the small scenes the physics tests need.
#pragma once

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/clock.h"
#include "engine/physics/physics.h"
#include "support/engine_fixture.h"

namespace physics_test {

class PhysicsTest : public testing_support::EngineTest {
 protected:
  PhysicsTest() {
    engine::register_physics_classes();
    physics_ = eng().add_system(std::make_unique<engine::PhysicsSystem>());
    eng().clock().set_virtual_step(engine::Clock::kPhysicsStep);  // one step per frame
  }

  engine::PhysicsSystem& physics() { return *physics_; }
  void steps(int n) { frames(n); }

  engine::GameObject* box_body(const std::string& name, engine::Vec3 position, engine::Vec3 size = {1, 1, 1},
                               float mass = 1) {
    engine::GameObject* o = make(name);
    o->transform().set_position(position);
    o->add_component<engine::BoxCollider>()->set_size(size);
    o->add_component<engine::Rigidbody>()->set_mass(mass);
    return o;
  }

  engine::GameObject* sphere_body(const std::string& name, engine::Vec3 position, float radius = 0.5f,
                                  float mass = 1) {
    engine::GameObject* o = make(name);
    o->transform().set_position(position);
    o->add_component<engine::SphereCollider>()->set_radius(radius);
    o->add_component<engine::Rigidbody>()->set_mass(mass);
    return o;
  }

  // A static box whose top face is at `top`.
  engine::GameObject* ground(float top = 0, engine::Vec3 size = {40, 1, 40}, const std::string& name = "Ground") {
    engine::GameObject* o = make(name);
    o->transform().set_position({0, top - size.y * 0.5f, 0});
    o->add_component<engine::BoxCollider>()->set_size(size);
    return o;
  }

  // Rolling hills of 32 x 32 m from (0, 0, 0), up to 4 m high.
  engine::HeightFieldCollider* hills(int resolution = 33) {
    engine::GameObject* o = make("Terrain");
    o->set_tag("Terrain");
    auto* field = o->add_component<engine::HeightFieldCollider>();
    std::vector<float> heights(size_t(resolution) * size_t(resolution));
    for (int j = 0; j < resolution; ++j)
      for (int i = 0; i < resolution; ++i)
        heights[size_t(j * resolution + i)] = 0.5f + 0.25f * std::sin(float(i) * 0.3f) * std::cos(float(j) * 0.25f);
    field->set_resolution(resolution);
    field->set_size({32, 4, 32});
    field->set_heights(heights);
    return field;
  }

  static engine::Rigidbody& body(engine::GameObject* o) { return *o->get_component<engine::Rigidbody>(); }

 private:
  engine::PhysicsSystem* physics_;
};

}  // namespace physics_test

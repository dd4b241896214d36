// The world's say about a client's reported moves: through the level's walls or rising well
// above its ground is refused; driving, falling, and passing other moving bodies is not.
#include <gtest/gtest.h>

#include "engine/core/game_object.h"
#include "engine/core/registry.h"
#include "engine/physics/physics.h"
#include "match/grounded_movement.h"
#include "support/engine_fixture.h"

using namespace engine;
using game::GroundedMovement;

namespace {

// The tests hand refusal() a start and an end position directly, so the tank never has to drive.
// An empty answer means the move is accepted.
class Grounded : public testing_support::EngineTest {
 protected:
  Grounded() {
    register_physics_classes();
    // The registry is shared by the whole process while this constructor runs for each test, so
    // the class is added only once.
    if (!ClassRegistry::instance().find("GroundedMovement"))
      ClassRegistry::instance().add<GroundedMovement>("GroundedMovement");
    eng().add_system(std::make_unique<PhysicsSystem>());
    // One frame is then exactly one physics step.
    eng().clock().set_virtual_step(Clock::kPhysicsStep);
    // The floor's top is at y 0 and it reaches 100 each way, so x 300 has no ground. The wall
    // spans x -10 to 10 and z 9.5 to 10.5.
    block("Floor", {0, -0.5f, 0}, {200, 1, 200});
    block("Wall", {0, 2, 10}, {20, 4, 1});
    GameObject* crate = block("Crate", {-10, 1, 0}, {1, 2, 1});
    // The Rigidbody marks the crate as a moving body, which a move may pass through, unlike the
    // wall.
    crate->add_component<Rigidbody>()->set_is_kinematic(true);
    tank = make("Tank");
    tank->add_component<BoxCollider>()->set_size({2, 1.1f, 2.7f});
    tank->add_component<Rigidbody>()->set_is_kinematic(true);
    check = tank->add_component<GroundedMovement>();
    // Lets the physics system take in the new colliders before the first query.
    frames(1);
  }
  GameObject* block(const std::string& name, Vec3 at, Vec3 size) {
    GameObject* o = make(name);
    o->transform().set_position(at);
    o->add_component<BoxCollider>()->set_size(size);
    return o;
  }
  std::string refusal(Vec3 from, Vec3 to) { return check->refusal(*tank, {from, {}}, {to, {}}); }

  GameObject* tank = nullptr;
  GroundedMovement* check = nullptr;
};

TEST_F(Grounded, WallsAndRisingFarAboveTheGroundAreRefusedTheRestIsNot) {
  struct Case {
    const char* what;
    Vec3 from, to;
    const char* refused;  // part of the refusal, or empty
  } cases[] = {
      {"driving on the floor", {0, 0, 0}, {0, 0, 1}, ""},
      {"through the wall", {0, 0, 9}, {0, 0, 11}, "passed through Wall"},
      {"round the wall's end", {12, 0, 9}, {12, 0, 11}, ""},
      {"past a moving crate", {-10, 0, -2}, {-10, 0, 2}, ""},
      {"a bump up", {0, 0, 0}, {0, 1.5f, 0.5f}, ""},
      {"rising to 8 m", {0, 7, 0}, {0, 8, 0}, "rose to 8.0 m above the ground"},
      {"falling from 8 m", {0, 8, 0}, {0, 7.5f, 0.5f}, ""},
      {"rising where no ground is", {300, 1, 0}, {300, 2, 0}, ""},
  };
  // Height alone is not refused: 7 to 8 is, while 8 to 7.5 is a fall and passes.
  for (const Case& c : cases) {
    const std::string why = refusal(c.from, c.to);
    if (*c.refused) EXPECT_NE(why.find(c.refused), std::string::npos) << c.what << ": " << why;
    else EXPECT_EQ(why, "") << c.what;
  }
}

}  // namespace

// A small single-player level for the enemy tests: flat ground, the level controller
// with the real shell, bolt and nut templates, the player's tank and enemies made from
// the game's templates. One physics step per frame, so that steps can be counted.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/anim/animation_system.h"
#include "engine/anim/register_anim.h"
#include "engine/audio/audio_system.h"
#include "engine/core/clock.h"
#include "engine/nav/nav.h"
#include "engine/physics/physics.h"
#include "engine/render/render_system.h"
#include "enemy/enemy.h"
#include "enemy/register_enemy.h"
#include "level/bolt_script.h"
#include "level/game_control.h"
#include "level/player.h"
#include "support/engine_fixture.h"

namespace enemy_test {

class EnemyTest : public testing_support::EngineTest {
 protected:
  EnemyTest() {
    engine::register_physics_classes();
    engine::register_nav_classes();
    engine::register_render_classes();
    engine::register_audio_classes();
    engine::register_anim_classes();
    game::register_enemy_classes();
    eng().add_system(std::make_unique<engine::PhysicsSystem>());
    eng().add_system(std::make_unique<engine::NavSystem>());
    eng().add_system(std::make_unique<engine::AnimationSystem>());
    eng().add_system(std::make_unique<engine::RenderSystem>(eng(), engine::RenderOptions{}));
    audio_ = eng().add_system(std::make_unique<engine::AudioSystem>(eng(), engine::AudioOptions{false}));
    eng().clock().set_virtual_step(engine::Clock::kPhysicsStep);
  }

  // Ground of 160 x 160 m with its top at y = 0 around the origin (unless the test makes
  // its own), the controller on "_Game Setup", the "Enemies" holder, and the player's
  // tank starting at `spawn`.
  void build_level(engine::Vec3 spawn = {-50, 0, -50}, bool flat_ground = true) {
    if (flat_ground) {
      engine::GameObject* ground = make("Ground");
      ground->transform().set_position({0, -0.5f, 0});
      ground->add_component<engine::BoxCollider>()->set_size({160, 1, 160});
    }
    auto* settings = make("Settings")->add_component<engine::NavSettings>();
    settings->set_agent_radius(1.3f);
    settings->set_cell_size(0.5f);

    holder = make("Enemies");
    engine::GameObject* tank = instantiate("templates/player_tank.json", spawn + engine::Vec3(0, 0.35f, 0), 0);
    tank->set_name("Player");
    player = tank->get_component<game::Player>();
    engine::GameObject* setup = make("_Game Setup");
    gc = setup->add_component<game::GameControl>();
    gc->BulletClone = eng().assets().load_template("templates/shell.json");
    gc->Bolt = eng().assets().load_template("templates/bolt.json");
    gc->Nut = eng().assets().load_template("templates/nut.json");
    gc->Player = tank;
    gc->playerScript = player;
    gc->EnemyTanksHolder = holder;
  }

  // An enemy from the game's template under the holder, at `at` facing `yaw` degrees.
  game::Enemy* add_enemy(const std::string& name, engine::Vec3 at, float yaw = 0) {
    engine::GameObject* o = instantiate("templates/enemy_tank.json", at, yaw, holder);
    o->set_name(name);
    return o->get_component<game::Enemy>();
  }

  engine::GameObject* instantiate(const std::string& key, engine::Vec3 at, float yaw,
                                  engine::GameObject* parent = nullptr) {
    engine::TemplateRef t = eng().assets().load_template(key);
    return scene().instantiate(t->prototype(), at, engine::Quat::euler(0, yaw, 0), parent);
  }

  // The level controller lets the player drive and the enemies fire.
  void start_play() { gc->StartGame(); }

  // Objects whose name is `name` (bolts, nuts, shells).
  std::vector<engine::GameObject*> named(const std::string& name) {
    std::vector<engine::GameObject*> out;
    for (auto* t : scene().find_components<engine::Transform>())
      if (t->game_object().name() == name && !t->game_object().is_destroying()) out.push_back(&t->game_object());
    return out;
  }

  // Puts the player's tank at `at` (on the ground) facing `yaw`.
  void place_player(engine::Vec3 at, float yaw = 0) {
    player->transform().set_pose(at + engine::Vec3(0, 0.35f, 0), engine::Quat::euler(0, yaw, 0));
  }

  static float flat_distance(engine::Vec3 a, engine::Vec3 b) { return engine::Vec3(a.x - b.x, 0, a.z - b.z).length(); }

  engine::AudioSystem& audio() { return *audio_; }

  game::GameControl* gc = nullptr;
  game::Player* player = nullptr;
  engine::GameObject* holder = nullptr;

 private:
  engine::AudioSystem* audio_ = nullptr;
};

}  // namespace enemy_test

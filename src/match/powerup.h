// The power-up pick-ups of a match. A map marks where they lie with PowerupSpot markers
// (scene content, each naming its kind); in a match with power-ups the server spawns one
// networked pick-up (templates/powerup.json) at each, and decides alone who takes one: a
// tank whose server-side copy comes within reach of an available pick-up takes it (a
// client's tank is where the server last accepted its pose, so no client takes one it is
// not touching there). Every peer shows the pick-up while it is available and its burst
// when it is taken; it comes back after a delay.
#pragma once

#include <string>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/registry.h"
#include "engine/net/replicated.h"
#include "match/powerups.h"

namespace engine {
class Engine;
}

namespace game {

class GameControl;

inline constexpr const char* kPowerupTemplate = "templates/powerup.json";

// Where a map has a pick-up, and which: "repair", "rapid_fire", "shield" or "speed". Does
// nothing by itself (a campaign level that shares the map never sees a pick-up).
class PowerupSpot final : public engine::Behaviour {
 public:
  std::string Kind = "repair";
  static void describe(engine::ClassBuilder<PowerupSpot>& c) { c.field("Kind", &PowerupSpot::Kind); }
};

class Powerup final : public engine::Behaviour {
 public:
  engine::net::Replicated<int> Kind{0};          // powerups::Kind
  engine::net::Replicated<bool> Available{true};
  double RespawnSeconds = powerups::kRespawnSeconds;

  void on_start() override;
  void on_frame() override;

  // ---- server ----
  // `tank` (a participant's root) takes the pick-up: its effect, then gone until it comes back.
  void Take(engine::GameObject* tank);
  void Restore();

  static void describe(engine::ClassBuilder<Powerup>& c);

 private:
  bool is_server() const;
  GameControl* controller();
  void look_for_takers();
  void show(bool available);

  engine::Handle<GameControl> gc_;
  int shown_ = -1;  // -1: not yet shown; else whether the shown state is available
};

// Server: one pick-up at each PowerupSpot of the active scene, spawned on every peer; how many.
int spawn_powerups(engine::Engine& engine);

// Whether the participant `tank` may take a pick-up now: in play, not destroyed.
bool can_take_powerups(const engine::GameObject& tank);

}  // namespace game

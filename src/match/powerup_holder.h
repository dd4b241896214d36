// What a tank has picked up, on every player's and bot's tank. The server applies a taken
// power-up (repair at once; rapid fire, a shield and a speed boost for a few seconds each,
// again from the start when taken again) and ends each when its time is up; every peer learns
// which are on with the tank's state and shows them around the tank (a ring of its colour),
// the owner drives and fires by them (tank_boosts.h) and its HUD names them.
#pragma once

#include "engine/core/registry.h"
#include "engine/net/replicated.h"
#include "level/tank_boosts.h"

namespace game {

class PowerupHolder final : public TankBoosts {
 public:
  engine::net::Replicated<bool> Shield{false};
  engine::net::Replicated<bool> RapidFire{false};
  engine::net::Replicated<bool> SpeedBoost{false};

  bool shielded() const override { return Shield.get(); }
  bool rapid_fire() const override { return RapidFire.get(); }
  bool speed_boost() const override { return SpeedBoost.get(); }

  void on_frame() override;

  // ---- server ----
  void apply(int kind);

  static void describe(engine::ClassBuilder<PowerupHolder>& c);

 private:
  bool is_server() const;
  bool is_local_player() const;
  void repair();
  void end_expired();
  void keep_pose_check();
  void show_rings();
  void show_on_hud();

  double ends_[4] = {0, 0, 0, 0};  // server: game time each lasting power-up ends
  float pose_speed_ = -1;          // server: the pose check's speed before a boost (-1: none on)
  double pose_boost_until_ = 0;
  int shown_ = -1;                 // the rings shown, one bit a power-up
};

}  // namespace game

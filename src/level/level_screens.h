// What the level flow needs of the level's interface (the HUD and its screens). The
// interface implements it; the level controller and the tank only know this side, so
// the level does not depend on the interface's folder.
#pragma once

#include <string>

#include "engine/core/component.h"
#include "engine/core/value.h"

namespace game {

class LevelScreens : public engine::Behaviour {
 public:
  virtual void MenuOpen() = 0;
  virtual void BeginGame() = 0;
  virtual void CloseLoad() = 0;
  // Leaves the level for another scene: a build index (IsIndex) or a scene name.
  virtual void Loading(engine::Value Sc, bool IsIndex) = 0;
  virtual void UIUpdate(int points, int lives, int cogs, int Tankskilled, int TotalTanks, int health) = 0;
  virtual void NewBolts() = 0;
  virtual void Death(int points) = 0;
  virtual void Finish(int points, int lives, int cogs, float time, int tanksKilled, int totalTanks) = 0;
  // The death overlay shown while the tank is destroyed, and what its hint says: that the
  // tank comes back, or (the last life lost) that none is left.
  virtual engine::GameObject* death_screen() const = 0;
  virtual void set_death_hint(bool respawning) = 0;
  virtual bool is_multiplayer() const = 0;
  virtual int match_minutes() const = 0;
  virtual int match_seconds() const = 0;
};

}  // namespace game

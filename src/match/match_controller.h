// The level controller's match half: in a multiplayer map it joins the level controller
// ("_Game Setup") and serves the operations only a match uses, called by name through
// it: the participant list and the name check, bots filling empty places and leaving
// when humans come, the shared console, the local tank's set-up, death and respawn, and
// leaving the match. On a server it also reports who plays to the operators' metrics.
#pragma once

#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/registry.h"
#include "engine/core/routine.h"

namespace engine::net {
class NetworkManager;
}

namespace game {

class GameControl;

// A console line stays this many ticks of "ConsoleUpdate" (0.5 s each): 20 s.
inline constexpr int kConsoleLineTicks = 40;
inline constexpr double kConsoleTickSeconds = 0.5;

class MatchController final : public engine::Behaviour {
 public:
  engine::Handle<game::GameControl> GC;

  void on_create() override;
  void on_start() override;
  void on_destroy() override;

  // ---- participants ----
  std::vector<engine::Handle<engine::GameObject>> AddPlayer(engine::GameObject* NewTank);
  bool CheckName(std::string Name);
  // ---- bots (host) ----
  void SpawnBot();
  void DespawnBot();
  // ---- the shared console ----
  void ConsoleOut(std::string info);
  void ConsoleUpdate();
  // ---- the local tank ----
  void SetLocalPlayer(engine::GameObject* SPlayer);
  void MPlayerDied(int lives);
  bool GameCheck();
  engine::Routine Disconnect();
  // ---- operators' metrics (server) ----
  void ReportFigures();

  static void describe(engine::ClassBuilder<MatchController>& c);

 private:
  engine::net::NetworkManager* manager() const;
  engine::Component* local_networked_player() const;
  bool serving() const;
  double match_seconds_left() const;
  engine::Transform* bot_spawn_point(int number) const;

  double match_started_at_ = 0;
  bool figures_reported_ = false;
};

}  // namespace game

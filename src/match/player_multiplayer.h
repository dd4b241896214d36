// The networked half of a player tank in a match (the driving half is `Player` on the same
// object). Every peer holds a copy of every player's tank; each copy keeps its tank's name
// tag and health bar and shows its explosions and console lines. The server's copies
// decide damage, deaths, falls and names; the server's own player object (the host's tank,
// or a dedicated server's invisible "SERVER" placeholder) also runs the match clock, the
// status update, the bots' schedule, the LAN advertisement and the end of the match. A
// client's own copy sends its name and colour, earns bolts and watches for a silent server.
#pragma once

#include <string>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/core/component.h"
#include "engine/core/registry.h"
#include "engine/net/replicated.h"
#include "engine/core/routine.h"
#include "engine/math/color.h"
#include "engine/ui/dropdown.h"
#include "foundation/censor/censor.h"

namespace engine::net {
class NetworkIdentity;
}

namespace game {

class GameControl;
class Player;

// The remote calls' identifiers: every peer registers the calls under these.
namespace player_calls {
inline constexpr std::int32_t kCmdLeave = -1189166498;
inline constexpr std::int32_t kCmdtext = -175715194;
inline constexpr std::int32_t kCmdStatsIn = 2019248139;
inline constexpr std::int32_t kCmdUpdateCostume = -1135452802;
inline constexpr std::int32_t kRpcUpdateServerEnd = -1454967776;
inline constexpr std::int32_t kRpcEnd = 843185836;
inline constexpr std::int32_t kRpctextb = -1404070266;
inline constexpr std::int32_t kRpcRemove = -1550228205;
inline constexpr std::int32_t kRpcUpdateCostume = 1450943848;
inline constexpr std::int32_t kRpcExplode = 1081548338;
inline constexpr std::int32_t kRpcJustExplode = 1393790758;
inline constexpr std::int32_t kRpcStatusUpdate = -697811798;
}  // namespace player_calls

// A console line from a client is cut to this many characters.
inline constexpr std::size_t kMaxConsoleLine = 200;
// Console lines a client may send in a burst, and how many a second it earns back.
inline constexpr double kConsoleBurst = 4;
inline constexpr double kConsoleLinesPerSecond = 2;
// Seconds a client has for its name to be accepted, and a client waits for a status update.
inline constexpr double kNameTimeout = 4;
inline constexpr float kStatusTimeout = 4;

class PlayerMultiplayer final : public engine::Behaviour {
 public:
  engine::Handle<game::Player> PlayerScript;
  engine::Handle<game::GameControl> GC;
  std::string Name;  // empty until known
  std::string ServerName;
  engine::Color TankColour{0, 0, 0, 0};
  engine::Handle<engine::GameObject> PlayerName;  // the "NameTag" 3D text
  engine::Handle<engine::GameObject> HealthBar;
  engine::Handle<engine::Dropdown> D;  // the next-map list at the end of a match
  std::string Scene;                   // host: the map's name in the advertisement
  engine::Handle<engine::AudioSource> Sound;
  foundation::Censor CC;
  int LocalHealth = 100;
  // Replicated, written only by the server.
  engine::net::Replicated<int> Health{100}, Lives{3}, Died{0}, Shots{0}, Hits{0}, Kills{0};
  int OldHits = 0, OldKills = 0;                                  // local player: paid out as bolts
  int LocalHits = 0, LocalShots = 0, LocalDied = 0, LocalKills = 0;  // server: the tallies
  int timerM = 0, timerS = 0;
  float timestuck = -1;  // seconds since the last status update; below 0: not armed
  float sec = 0;
  bool timerOn = false;
  bool Headless = false;
  bool SuccesfullyConnected = false;
  int nextlevel = 0, timeleft = 20;
  std::string NewLevel;
  int THEmax = 0;

  // ---- hooks ----
  void on_start() override;
  void on_frame() override;
  // The networking layer makes this copy the local player.
  void OnStartLocalPlayer();

  // ---- server ----
  bool Hit(std::string whit);
  void Die();
  engine::Routine WaitToRespawn();
  void TimeoutDisconnect();
  void ServerSendCostume();
  void SendUpdate();
  void SpawnBot();
  void DeSpawnBot();
  void SendBroadcast();
  // The server's tallies, each copied to its replicated counterpart.
  void AddShot();
  void AddHit();
  void AddKill();

  // ---- any peer ----
  void SendDatText(std::string msg);
  void textout(std::string text);
  void IDisconnected();

  // ---- server commands ----
  void CmdLeave(std::string name);
  void Cmdtext(std::string text);
  void CmdStatsIn(std::string Itsname, int Bolts, int Score, int quality);
  void CmdUpdateCostume(std::string TName, engine::Color TColour);
  // ---- client calls ----
  void RpcUpdateServerEnd(int timeL, int nextLevel);
  void RpcEnd(std::vector<std::string> players, std::vector<int> kills, std::vector<int> deaths,
              std::vector<int> accuracy, std::vector<int> hits, std::vector<int> score, int NextLevel);
  void Rpctextb(std::string text);
  void RpcRemove();
  void RpcUpdateCostume(std::string TName, engine::Color TColour, std::string newname);
  void RpcExplode(int LIVES);
  void RpcJustExplode();
  void RpcStatusUpdate(std::vector<int> connection, std::vector<std::string> names, int players, int maxplayers,
                       int TimeM, int TimeS);

  // ---- the end of the match (host) ----
  void EndServer();
  void ServerEndNow(std::vector<std::string> players, std::vector<int> kills, std::vector<int> deaths,
                    std::vector<int> accuracy, std::vector<int> hits, std::vector<int> score, int NextLevel);
  void ServerChangeLevel(int d);
  void ServerEndCountdownToStart();

  // Roles of this copy, from the object's network identity.
  bool is_server() const;
  bool is_local_player() const;
  // The connection that owns this object (-1: the server's own objects).
  int owner() const;

  static void describe(engine::ClassBuilder<PlayerMultiplayer>& c);

 private:
  engine::net::NetworkIdentity* identity() const;
  void set_up_local_player();
  void set_up_headless_placeholder();
  void start_host_schedule();
  void note_spawn_point();
  void step_watchdog(float dt);
  void step_clock(float dt);
  void pay_bolts();
  void face_camera();
  void check_falls();
  void drop_empty_entry();
  void show_name_tag();
  void expect_respawn();
  void explosion_effects();
  // A console line the server itself sends (eliminations, falls): straight to every client.
  void server_text(const std::string& text);
  bool console_line_allowed();
  void refuse(const std::string& call, const std::string& why) const;

  bool disconnect_started_ = false;
  bool leave_announced_ = false;  // the server relayed this client's leaving
  int quiet_shown_ = 0;  // the whole seconds of the server's quiet the bar shows
  double console_tokens_ = kConsoleBurst;
  double console_refill_time_ = -1;
};

}  // namespace game

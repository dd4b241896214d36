// PlayerMultiplayer's remote calls: what the server runs for a client's commands (each
// checked: a client is not trusted) and what every copy does with the server's calls.
#include <algorithm>

#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/net/network_identity.h"
#include "engine/core/registry.h"
#include "engine/net/network_manager.h"
#include "engine/prefs/preference_store.h"
#include "engine/render/particle_effect.h"
#include "engine/render/text_mesh.h"
#include "foundation/prefs/keys.h"
#include "hud/ui.h"
#include "level/game_control.h"
#include "level/player.h"
#include "level/shot_credit.h"
#include "lobby/lobby_rules.h"
#include "match/controller_calls.h"
#include "match/player_multiplayer.h"

namespace game {

using engine::GameObject;

namespace {

// The first `limit` characters of UTF-8 `text` (never half a character).
std::string cut_to_characters(const std::string& text, std::size_t limit) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool starts_character = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    if (starts_character && characters++ == limit) return text.substr(0, i);
  }
  return text;
}

// `text` without control characters (the C0 set, DEL, and the C1 set as UTF-8 writes it): a
// client's line may not move another's cursor, ring its bell or start an escape.
std::string without_control_characters(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) continue;
    if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
      ++i;  // U+0080..U+009F
      continue;
    }
    out += text[i];
  }
  return out;
}

engine::Color clamped_colour(engine::Color c) {
  auto unit = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
  return {unit(c.r), unit(c.g), unit(c.b), 1.0f};
}

}  // namespace

void PlayerMultiplayer::refuse(const std::string& call, const std::string& why) const {
  engine::log_error("Refused " + call + " from connection " + std::to_string(owner()) + " on " + game_object().name() +
                    ": " + why);
}

// ---- commands (run on the server) ---------------------------------------------------------

// A leaving client takes its own entry out of the player list, and only its own.
void PlayerMultiplayer::CmdLeave(std::string name) {
  if (name != game_object().name()) return refuse("CmdLeave", "\"" + name + "\" is not its own player");
  if (!GC) return;
  auto& players = GC->Players;
  const auto named = [&](const engine::Handle<GameObject>& p) { return p && p->name() == name; };
  if (std::count_if(players.begin(), players.end(), named) != 1) return;
  players.erase(std::find_if(players.begin(), players.end(), named));
}

// Relays a console line to everyone. The host's and the server's own lines go as they are; a
// client's are limited to a few a second and can say nothing in the server's voice: its
// leaving is composed from the name the server gave its tank, and anything else shows under
// its sender's name, cut to 200 characters and without control characters.
void PlayerMultiplayer::Cmdtext(std::string text) {
  const int from = owner();
  const bool remote = from != engine::net::NetworkIdentity::kNoOwner && from != engine::net::kLocalConnection;
  if (!remote) return server_text(text);
  if (!console_line_allowed()) return refuse("Cmdtext", "too many console lines");
  const std::string leaving = game_object().name() + " Disconnected";
  if (text == leaving && !leave_announced_) {
    leave_announced_ = true;
    return server_text(leaving);
  }
  const std::string sender = Name.empty() ? participant_name(game_object().name()) : Name;
  server_text(sender + ": " + cut_to_characters(without_control_characters(text), kMaxConsoleLine));
}

bool PlayerMultiplayer::console_line_allowed() {
  const double now = engine().clock().real_time_since_startup();
  if (console_refill_time_ >= 0)
    console_tokens_ = std::min(kConsoleBurst, console_tokens_ + (now - console_refill_time_) * kConsoleLinesPerSecond);
  console_refill_time_ = now;
  if (console_tokens_ < 1) return false;
  console_tokens_ -= 1;
  return true;
}

void PlayerMultiplayer::server_text(const std::string& text) { engine::net::client_call(*this, "Rpctextb", text); }

void PlayerMultiplayer::CmdStatsIn(std::string, int, int, int) {
  if (Headless) engine::log_info("player joined!");
}

// Accepts a client's name and colour: the lobby's name rule first, then the duplicate
// check; a name that is taken or filtered away sends the client back.
void PlayerMultiplayer::CmdUpdateCostume(std::string TName, engine::Color TColour) {
  if (SuccesfullyConnected) return refuse("CmdUpdateCostume", "the player already has its name");
  GC = find_game_control(engine());
  SuccesfullyConnected = true;
  const std::string name = lobby::cleaned_name(TName, CC);
  const engine::Value free = GC && !name.empty() ? call_controller(*GC, "CheckName", name) : engine::Value(false);
  if (name.empty() || !free.as_bool().value_or(false)) {
    SuccesfullyConnected = false;
    engine::net::client_call(*this, "RpcRemove");
    engine::log_info("Duplicate Username");
    return;
  }
  Name = name;
  TankColour = clamped_colour(TColour);
  game_object().set_name("Player " + Name);
  show_name_tag();
  engine::net::client_call(*this, "RpcUpdateCostume", Name, TankColour, game_object().name());
  server_text(Name + " Has joined the game");  // in the server's voice, from the name it accepted
  call_controller(*GC, "AddPlayer", &game_object());
  bool registered = false;
  for (const auto& entry : GC->Players) {
    if (!entry) continue;
    if (entry.get() == &game_object()) registered = true;
    if (entry->name() == game_object().name()) continue;
    if (auto* other = entry->get_component<PlayerMultiplayer>()) other->ServerSendCostume();
  }
  // Not registered: the name time-out lets the client go.
  if (!registered) SuccesfullyConnected = false;
}

void PlayerMultiplayer::ServerSendCostume() {
  engine::net::client_call(*this, "RpcUpdateCostume", Name, TankColour, game_object().name());
}

// ---- client calls (run on every client's copy) --------------------------------------------

void PlayerMultiplayer::Rpctextb(std::string text) { textout(std::move(text)); }

void PlayerMultiplayer::textout(std::string text) {
  if (!GC) GC = find_game_control(engine());
  if (GC) call_controller(*GC, "ConsoleOut", CC.CensorText(text, /*symbols=*/true));
}

void PlayerMultiplayer::SendDatText(std::string msg) { engine::net::command(*this, "Cmdtext", std::move(msg)); }

void PlayerMultiplayer::IDisconnected() {
  if (is_server()) return;
  engine::net::command(*this, "CmdLeave", game_object().name());
  engine::net::command(*this, "Cmdtext", game_object().name() + " Disconnected");
}

void PlayerMultiplayer::RpcRemove() {
  if (!is_local_player()) return;
  engine::log_info("I have a duplicate username");
  engine().prefs().set_int(keys::Disconnect, 1);  // the lobby says why
  if (auto* manager = engine::net::NetworkManager::find(engine())) manager->stop_client();
}

void PlayerMultiplayer::RpcUpdateCostume(std::string TName, engine::Color TColour, std::string) {
  if (is_local_player() && GC) GC->MName = TName;
  Name = std::move(TName);
  TankColour = TColour;
  game_object().set_name("Player " + Name);
  show_name_tag();
}

void PlayerMultiplayer::show_name_tag() {
  auto* tag = PlayerName ? PlayerName->get_component<engine::TextMesh>() : nullptr;
  if (!tag) return;
  tag->text = CC.CensorText(Name, /*symbols=*/false);
  tag->color = TankColour;
}

void PlayerMultiplayer::explosion_effects() {
  if (Sound && PlayerScript && PlayerScript->ExplodeSound) Sound->play_one_shot(PlayerScript->ExplodeSound, 1.0f);
  if (auto* fx = game_object().get_component<engine::ParticleEffect>()) fx->play();
}

void PlayerMultiplayer::RpcExplode(int LIVES) {
  explosion_effects();
  if (!is_local_player()) return;
  if (PlayerScript) PlayerScript->MultiplayerDie();
  if (GC) call_controller(*GC, "MPlayerDied", LIVES);
}

void PlayerMultiplayer::RpcJustExplode() { explosion_effects(); }

void PlayerMultiplayer::RpcStatusUpdate(std::vector<int> connection, std::vector<std::string> names, int players,
                                        int maxplayers, int TimeM, int TimeS) {
  if (!GC) GC = find_game_control(engine());
  if (auto* ui = GC ? dynamic_cast<UI*>(GC->UI.get()) : nullptr) {
    ui->Platencies = std::move(connection);
    ui->Pnames = std::move(names);
    ui->TotalPlayers = players;
    ui->MaxPlayers = maxplayers;
    ui->TimeM = TimeM;
    ui->TimeS = TimeS;
  }
  timestuck = 0.01f;  // arms and resets the watchdog
  if (GC) GC->UIUpdate(false);
}

}  // namespace game

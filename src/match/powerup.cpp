/*
 * Puts pick-ups on the map and runs each one's cycle of available, taken and available again.
 * spawn_powerups turns the scene's markers into networked objects, and from then on each object
 * works from on_frame. There every peer compares the replicated flag with what it last showed, and
 * the server also looks for a tank within reach. A take clears the flag, hands the kind to the
 * tank's PowerupHolder and schedules Restore, so the flag alone tells the peers of both changes.
 */
#include "match/powerup.h"

#include <cmath>

#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/log/log.h"
#include "engine/net/network_identity.h"
#include "engine/net/network_manager.h"
#include "engine/net/network_name.h"
#include "engine/render/particle_effect.h"
#include "enemy/enemy.h"
#include "level/game_control.h"
#include "level/player.h"
#include "match/powerup_holder.h"
#include "match/powerups.h"

namespace game {

using engine::GameObject;
using engine::Vec3;

namespace {

// The model of each kind, by the kind's number.
constexpr const char* kModels[powerups::kKinds] = {"Model/Repair", "Model/RapidFire", "Model/Shield", "Model/Speed"};

}  // namespace

// A player is judged by Dying alone, while a bot must also be Active; an object with neither
// component is refused.
bool can_take_powerups(const GameObject& tank) {
  if (tank.is_destroying() || !tank.active_in_hierarchy()) return false;
  if (const auto* player = tank.get_component<Player>()) return !player->Dying;
  if (const auto* bot = tank.get_component<Enemy>()) return !bot->Dying && bot->Active;
  return false;
}

int spawn_powerups(engine::Engine& engine) {
  auto* manager = engine::net::NetworkManager::find(engine);
  const engine::TemplateRef pickup = engine.assets().load_template(kPowerupTemplate);
  if (!manager || !pickup) {
    engine::log_error("No power-ups to spawn (" + std::string(kPowerupTemplate) + ")");
    return 0;
  }
  int spawned = 0;
  for (PowerupSpot* spot : engine.scene().find_components<PowerupSpot>()) {
    const auto kind = powerups::kind_named(spot->Kind);
    if (!kind) {
      engine::log_error("Power-up spot " + spot->game_object().name() + " names no power-up: \"" + spot->Kind + "\"");
      continue;
    }
    GameObject* object = engine.scene().instantiate(pickup->prototype(), spot->transform().position(),
                                                    spot->transform().rotation());
    auto* powerup = object ? object->get_component<Powerup>() : nullptr;
    if (!powerup) continue;
    // The number counts successful spawns, not spots: if the second of three spots is skipped, the
    // third becomes "Powerup 2".
    object->set_name("Powerup " + std::to_string(spawned + 1));
    if (auto* shown = object->get_component<engine::net::NetworkName>()) shown->capture();  // the same name everywhere
    // Set before the spawn, so the object already has its kind when the manager gets it; until
    // then it holds 0, which is repair.
    powerup->Kind = *kind;
    if (!manager->spawn(*object)) {
      // The instance already stands in the server's scene, so a failed spawn has to remove it or a
      // pick-up without a network presence would stay there.
      engine.scene().destroy(*object);
      continue;
    }
    ++spawned;
  }
  engine::log_info("Power-ups on the map: " + std::to_string(spawned));
  return spawned;
}

bool Powerup::is_server() const {
  const auto* id = game_object().get_component<engine::net::NetworkIdentity>();
  return id && id->is_server();
}

// The look-up is kept in a handle; while that is empty, each call searches the scene again, so a
// controller that turns up later is still found.
GameControl* Powerup::controller() {
  if (!gc_) {
    GameObject* setup = game_object().scene()->find("_Game Setup");
    gc_ = setup ? setup->get_component<GameControl>() : nullptr;
  }
  return gc_.get();
}

void Powerup::on_start() { show(Available.get()); }

void Powerup::on_frame() {
  // shown_ is -1, 0 or 1. On a take it is 1 against a flag of 0, so the burst plays once and show
  // sets it to 0; the return from 0 to 1 has no burst, nor does a peer that starts with the
  // pick-up already taken.
  if (shown_ != int(Available.get())) {
    // Taken since the last frame: every peer sees the burst where it was.
    if (shown_ == 1 && !Available.get()) {
      if (auto* fx = game_object().get_component<engine::ParticleEffect>()) fx->play();
      if (auto* sound = game_object().get_component<engine::AudioSource>()) sound->play();
    }
    show(Available.get());
  }
  if (is_server() && Available.get()) look_for_takers();
}

void Powerup::show(bool available) {
  shown_ = int(available);
  for (int k = 0; k < powerups::kKinds; ++k)
    if (GameObject* model = game_object().find_child(kModels[k])) model->set_active(available && k == Kind.get());
}

// The server's copies of the tanks: the first participant within reach takes it.
void Powerup::look_for_takers() {
  GameControl* gc = controller();
  if (!gc || gc->MstopAll) return;
  const Vec3 here = transform().position();
  for (const auto& entry : gc->Players) {
    if (!entry || !can_take_powerups(*entry)) continue;
    const Vec3 d = entry->transform().position() - here;
    // Ground distance and height are tested apart, and the limits themselves still count: offsets
    // of 2 and 1.9 across the ground give about 2.76 and reach, 2 and 2 give about 2.83 and do
    // not.
    if (Vec3(d.x, 0, d.z).length() > powerups::kReach || std::abs(d.y) > powerups::kReachHeight) continue;
    Take(entry.get());
    return;
  }
}

void Powerup::Take(GameObject* tank) {
  if (!is_server() || !Available.get() || !tank) return;
  // Looked up before the flag is cleared, so a tank without a holder leaves the pick-up available.
  auto* holder = tank->get_component<PowerupHolder>();
  if (!holder) {
    engine::log_error(tank->name() + " has no PowerupHolder to take a power-up with");
    return;
  }
  Available = false;
  holder->apply(Kind.get());
  engine::log_info(tank->name() + " took " + std::string(powerups::caption_of(Kind.get())));
  invoke("Restore", RespawnSeconds);
}

// Setting the flag is enough: on_frame shows the model again on each peer, and a tank still
// standing there can take the pick-up at once.
void Powerup::Restore() {
  if (is_server()) Available = true;
}

void Powerup::describe(engine::ClassBuilder<Powerup>& c) {
  // RespawnSeconds is a plain field because only Take reads it, and Take does its work on the
  // server.
  c.replicated("Kind", &Powerup::Kind)
      .replicated("Available", &Powerup::Available)
      .field("RespawnSeconds", &Powerup::RespawnSeconds)
      .op("Take", &Powerup::Take)
      .op("Restore", &Powerup::Restore);
}

}  // namespace game

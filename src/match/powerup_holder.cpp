#include "match/powerup_holder.h"

#include <array>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/net/network_identity.h"
#include "engine/net/network_pose.h"
#include "engine/render/mesh_generators.h"
#include "engine/render/mesh_renderer.h"
#include "engine/ui/text.h"
#include "enemy/bot_companions.h"
#include "enemy/enemy.h"
#include "level/scenery.h"
#include "match/player_multiplayer.h"
#include "match/powerups.h"

namespace game {

using engine::GameObject;
using engine::Vec3;

namespace {

// The lasting power-ups, each with its flag and the ring that shows it.
struct Lasting {
  int kind;
  engine::net::Replicated<bool> PowerupHolder::*flag;
  const char* ring;
  engine::Color colour;
  float height;
  float radius;
};
const std::array<Lasting, 3> kLasting{{
    {powerups::kShield, &PowerupHolder::Shield, "ShieldRing", {0.35f, 0.85f, 1, 1}, 1.1f, 2.3f},
    {powerups::kRapidFire, &PowerupHolder::RapidFire, "RapidFireRing", {1, 0.55f, 0.15f, 1}, 2.2f, 1.3f},
    {powerups::kSpeed, &PowerupHolder::SpeedBoost, "SpeedRing", {1, 0.92f, 0.2f, 1}, 0.25f, 1.9f},
}};

constexpr int kRingBeads = 8;
// After a speed boost ends its owner's poses still come in at its pace for a moment.
constexpr double kPoseGrace = 1.0;
constexpr const char* kHudPath = "Canvas/GameUI/Boosts";

engine::MeshRef bead(int which) {
  static const std::array<engine::MeshRef, 3> beads{engine::meshes::sphere(0.2f, 6, 8, kLasting[0].colour),
                                                    engine::meshes::sphere(0.2f, 6, 8, kLasting[1].colour),
                                                    engine::meshes::sphere(0.2f, 6, 8, kLasting[2].colour)};
  return beads[std::size_t(which)];
}

// A spinning ring of beads around the tank, made the first time it shows.
GameObject* ring_of(GameObject& tank, int which) {
  const Lasting& l = kLasting[std::size_t(which)];
  if (GameObject* ring = tank.find_child(l.ring)) return ring;
  engine::Scene& scene = *tank.scene();
  GameObject* ring = scene.create_object(l.ring, &tank);
  ring->transform().set_local_position(Vec3(0, l.height, 0));
  if (auto* spin = ring->add_component<Spin>()) spin->speed = which == 0 ? 90 : 240;
  for (int i = 0; i < kRingBeads; ++i) {
    GameObject* b = scene.create_object("Bead", ring);
    const float angle = 6.2831853f * float(i) / kRingBeads;
    b->transform().set_local_position(Vec3(std::cos(angle) * l.radius, 0, std::sin(angle) * l.radius));
    auto* renderer = b->add_component<engine::MeshRenderer>();
    renderer->mesh = bead(which);
    renderer->cast_shadows = false;
  }
  return ring;
}

}  // namespace

bool PowerupHolder::is_server() const {
  const auto* id = game_object().get_component<engine::net::NetworkIdentity>();
  return id && id->is_server();
}

bool PowerupHolder::is_local_player() const {
  const auto* id = game_object().get_component<engine::net::NetworkIdentity>();
  return id && id->is_local_player();
}

void PowerupHolder::on_frame() {
  if (is_server()) {
    end_expired();
    keep_pose_check();
  }
  show_rings();
  if (is_local_player()) show_on_hud();
}

void PowerupHolder::apply(int kind) {
  if (!is_server()) return;
  if (kind == powerups::kRepair) return repair();
  for (const Lasting& l : kLasting) {
    if (l.kind != kind) continue;
    (this->*l.flag) = true;
    ends_[kind] = engine().clock().time() + powerups::seconds_of(kind);
  }
}

// Full health: a player's through its replicated health, a bot's through its update to
// every peer (named or respawned: health set, no effect).
void PowerupHolder::repair() {
  if (auto* pm = game_object().get_component<PlayerMultiplayer>()) {
    pm->Health = 100;
    return;
  }
  if (auto* bot = game_object().get_component<Enemy>()) {
    bot->Health = 100;
    if (auto* replica = game_object().get_component<BotReplica>()) replica->UpdateBot(kBotNamed, 100, std::string(kKeepName));
  }
}

void PowerupHolder::end_expired() {
  const double now = engine().clock().time();
  for (const Lasting& l : kLasting)
    if ((this->*l.flag).get() && now >= ends_[l.kind]) (this->*l.flag) = false;
}

// The server takes a boosted owner's poses at the boosted pace, and the usual one again a
// moment after the boost (the check is left alone otherwise).
void PowerupHolder::keep_pose_check() {
  auto* pose = game_object().get_component<engine::net::NetworkPose>();
  if (!pose) return;
  const double now = engine().clock().time();
  if (SpeedBoost.get()) {
    if (pose_speed_ < 0) {
      pose_speed_ = pose->max_speed;
      pose->max_speed = pose_speed_ * kSpeedBoostFactor;
    }
    pose_boost_until_ = now + kPoseGrace;
  } else if (pose_speed_ >= 0 && now >= pose_boost_until_) {
    pose->max_speed = pose_speed_;
    pose_speed_ = -1;
  }
}

void PowerupHolder::show_rings() {
  int on = 0;
  for (std::size_t i = 0; i < kLasting.size(); ++i)
    if ((this->*kLasting[i].flag).get()) on |= 1 << i;
  if (on == shown_) return;
  for (std::size_t i = 0; i < kLasting.size(); ++i) {
    const bool wanted = on & (1 << i);
    GameObject* ring = wanted ? ring_of(game_object(), int(i)) : game_object().find_child(kLasting[i].ring);
    if (ring) ring->set_active(wanted);
  }
  shown_ = on;
}

// The local player's HUD names what it has on ("Shield   Rapid fire").
void PowerupHolder::show_on_hud() {
  GameObject* hud = game_object().scene()->find_path(kHudPath);
  auto* text = hud ? hud->get_component<engine::Text>() : nullptr;
  if (!text) return;
  std::string line;
  for (const Lasting& l : kLasting)
    if ((this->*l.flag).get()) line += (line.empty() ? "" : "   ") + std::string(powerups::caption_of(l.kind));
  if (hud->active_self() != !line.empty()) hud->set_active(!line.empty());
  if (text->text() != line) text->set_text(line);
}

void PowerupHolder::describe(engine::ClassBuilder<PowerupHolder>& c) {
  c.replicated("Shield", &PowerupHolder::Shield)
      .replicated("RapidFire", &PowerupHolder::RapidFire)
      .replicated("SpeedBoost", &PowerupHolder::SpeedBoost)
      .op("apply", &PowerupHolder::apply);
}

}  // namespace game

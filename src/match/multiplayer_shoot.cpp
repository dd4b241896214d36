#include "match/multiplayer_shoot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/net/network_identity.h"
#include "engine/net/network_manager.h"
#include "engine/net/network_name.h"
#include "engine/net/network_pose.h"
#include "engine/physics/rigidbody.h"
#include "level/bullet.h"
#include "level/game_control.h"
#include "level/shot_credit.h"
#include "level/tank_boosts.h"
#include "match/player_multiplayer.h"

namespace game {

using engine::Quat;
using engine::Vec3;

namespace {

constexpr double kShotBurst = 2;  // shots a tank may have in hand

std::string one_decimal(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

}  // namespace

bool MultiplayerShoot::find_controller() {
  if (!GC) GC = find_game_control(engine());
  return bool(GC);
}

// The server's own bots carry an Enemy and belong to no connection.
bool MultiplayerShoot::is_server_bot() const {
  const auto* id = game_object().get_component<engine::net::NetworkIdentity>();
  const bool owned_by_a_client = id && id->owner() != engine::net::NetworkIdentity::kNoOwner;
  return !owned_by_a_client && game_object().compare_tag("enemy");
}

// A bot named "Player Bot_5" is Bot_5; a player's tank is "Player " + its name.
std::string MultiplayerShoot::shooter_name() const {
  const std::string& object = game_object().name();
  if (is_server_bot()) {
    const auto underscore = object.find('_');
    return "Bot_" + (underscore == std::string::npos ? std::string() : object.substr(underscore + 1));
  }
  return participant_name(object);
}

void MultiplayerShoot::Shoot(engine::TemplateRef, Vec3 direction, Quat Rotation, Vec3 movement, bool bot) {
  find_controller();
  const std::string name = bot ? shooter_name() : (GC ? GC->MName : std::string());
  engine::net::command(*this, "CmdShootR", direction, Rotation, movement, name, bot);
}

void MultiplayerShoot::CmdShootR(Vec3 direction, Quat Rotation, Vec3 movement, std::string BName, bool bot) {
  if (!find_controller() || GC->MstopAll) return;  // the match is over: no more shells
  const bool server_bot = is_server_bot();
  const std::string shooter = shooter_name();
  if (!server_bot) {
    if (bot) engine::log_info("A shot from " + game_object().name() + " claimed to be a bot's; counted as its own");
    if (const std::string why = refusal(direction, movement); !why.empty()) {
      ++refused_;
      engine::log_error("Refused a shot from " + game_object().name() + ": " + why);
      return;
    }
    count_human_shot();
  }
  (void)BName;  // the shooter is the tank the command ran on, whatever name the client gave
  fire_shell(direction, Rotation, movement, shooter);
}

// Why a human tank's shot is not taken, or empty when it is.
std::string MultiplayerShoot::refusal(Vec3 start, Vec3 push) {
  const float force = push.length();
  if (!(force <= most_force * 1.001f))
    return "a push of " + one_decimal(force) + ", more than the tank's " + one_decimal(most_force);
  const engine::GameObject* barrel = game_object().find_child("NewTank/Barrel");
  const Vec3 muzzle = (barrel ? barrel->transform() : transform()).position();
  if (const float off = Vec3::distance(start, muzzle); !(off <= muzzle_reach + travel_since_last_pose()))
    return "the shell starts " + one_decimal(off) + " m from its barrel";
  const double now = engine().clock().time();
  const float interval = cooldown * cooldown_factor(game_object());  // shorter while it holds rapid fire
  if (budget_time_ >= 0 && interval > 0) budget_ = std::min(kShotBurst, budget_ + (now - budget_time_) / interval);
  budget_time_ = now;
  if (budget_ < 1) return "fired again within its cooldown of " + one_decimal(interval) + " s";
  budget_ -= 1;
  return {};
}

// A client's tank is where it last reported itself; by the time its shot arrives it may have
// driven on for up to a pose's interval and the network's jitter, at most at its top speed.
float MultiplayerShoot::travel_since_last_pose() const {
  constexpr double kLongestPoseGap = 0.25;  // seconds counted at most
  const auto* pose = game_object().get_component<engine::net::NetworkPose>();
  if (!pose || pose->accepted_time < 0) return 0;
  const double gap = std::clamp(engine().clock().unscaled_time() - pose->accepted_time, 0.0, kLongestPoseGap);
  return pose->max_speed * float(gap);
}

void MultiplayerShoot::count_human_shot() {
  if (!PM) PM = game_object().get_component<PlayerMultiplayer>();
  if (PM) PM->AddShot();
  else engine::log_error("MultiplayerShoot on " + game_object().name() + " finds no PlayerMultiplayer to count its shot");
}

void MultiplayerShoot::fire_shell(Vec3 start, Quat rotation, Vec3 push, const std::string& shooter) {
  if (!Bullet) Bullet = GC->MBulletClone;
  auto* manager = engine::net::NetworkManager::find(engine());
  if (!Bullet || !manager) {
    engine::log_error(Bullet ? "No network to spawn a shell on" : "No network shell template (MBulletClone) to fire");
    return;
  }
  // A rotation that is no rotation (all zero) takes the tank's; any other is made whole.
  const float norm = std::sqrt(Quat::dot(rotation, rotation));
  rotation = norm > 1e-6f ? Quat{rotation.x / norm, rotation.y / norm, rotation.z / norm, rotation.w / norm}
                          : transform().rotation();
  engine::GameObject* shell = engine().scene().instantiate(Bullet->prototype(), start, rotation);
  if (!shell) return;
  shell->set_name("Bullet " + shooter);
  if (auto* shown = shell->get_component<engine::net::NetworkName>()) shown->capture();
  auto* flight = shell->get_component<bullet>();
  if (flight) flight->Auth = false;
  // Copies on the clients follow the server's poses; only this one flies.
  if (auto* body = shell->get_component<engine::Rigidbody>()) {
    body->set_is_kinematic(false);
    body->add_force(push);
  }
  manager->spawn(*shell);
  if (flight) flight->Auth = true;
  ++fired_;
}

void MultiplayerShoot::describe(engine::ClassBuilder<MultiplayerShoot>& c) {
  c.field("GC", &MultiplayerShoot::GC)
      .field("Bullet", &MultiplayerShoot::Bullet)
      .field("PM", &MultiplayerShoot::PM)
      .field("most_force", &MultiplayerShoot::most_force)
      .field("cooldown", &MultiplayerShoot::cooldown)
      .field("muzzle_reach", &MultiplayerShoot::muzzle_reach)
      .op("Shoot", &MultiplayerShoot::Shoot)
      .command("CmdShootR", &MultiplayerShoot::CmdShootR, {.id = 251202488, .channel = 0});
}

}  // namespace game

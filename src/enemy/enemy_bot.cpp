// The multiplayer bot's start-up, what every machine shows of it (name tag and health bar
// facing the viewer), and the decisions the server takes for it: back away from a player
// that comes too close, turn to face and fire at the nearest player it can see, otherwise
// close in on the nearest or head for a random player (in a team match, of the other team).
#include <algorithm>
#include <array>

#include "engine/core/engine.h"
#include "engine/log/log.h"
#include "engine/net/network_identity.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "engine/render/text_mesh.h"
#include "enemy/enemy.h"
#include "enemy/waypoints.h"
#include "level/game_control.h"
#include "level/name_tag.h"
#include "level/player.h"
#include "level/tank_parts.h"
#include "level/tank_boosts.h"
#include "level/tank_sides.h"

namespace game {

using engine::GameObject;
using engine::Quat;
using engine::Vec3;

namespace {

constexpr float kBackUpWithin = 8;      // a player this near: back away
constexpr float kFightWithin = 40;      // aim, close in or (now and then) run away
constexpr float kNearestWithin = 60;    // head for the nearest player; beyond, a random one
constexpr float kDecisionDelay = 0.7f;  // seconds between decisions
constexpr float kDecisionSpeed = 12;
constexpr float kDashSpeed = 15;        // backing up and running away
constexpr float kBackUpScatter = 60;
constexpr float kBackUpDistance = 45;   // a backing-up point at least this far ...
constexpr float kBackUpAngle = 90;      // ... and away from the nearest player
constexpr int kBackUpRepicks = 11;
constexpr float kBackUpDelay = 3;
constexpr float kRunScatter = 80;
constexpr float kRunDistance = 30;
constexpr int kMostRunDraws = 1000;     // a point 30 away turns up in a few draws; never stall
constexpr float kArrived = 3;           // a random target this near is no target
constexpr float kRandomDelay = 4;
constexpr double kHealthBarPerPoint = 1 / 30.1;  // full health gives a bar 3.32 long
const std::string kTurning = "turning to hit player";

bool gone(const engine::Handle<GameObject>& entry) { return !entry || entry->is_destroying(); }

}  // namespace

// ---- start-up ------------------------------------------------------------------------

void Enemy::start_bot() {
  if (!PS) PS = game_object().get_component<engine::ParticleEffect>();
  EM = game_object().get_component<BotReplica>();
  MS = game_object().get_component<BotShotSpawner>();
  PlayerName = game_object().find_child("NameTag");
  HealthBar = game_object().find_child("HealthBar");
  if (!EM || !MS) engine::log_error("Bot " + name() + " lacks its networked companions (EnemyMultiplayer, MultiplayerShoot)");
  if (EM && !EM->replicated_name().empty()) {
    show_name(EM->replicated_name());
    GotName = true;
  }
  if (EM) Health = EM->replicated_health();
  GC = GameControl ? GameControl->get_component<game::GameControl>() : nullptr;
  learn_role();
  if (GC && PlayerName)
    if (auto* text = PlayerName->get_component<engine::TextMesh>()) text->color = GC->MColour;
  // Elsewhere the bot goes where the server's poses put it.
  if (!isServer) {
    if (agent) agent->set_enabled(false);
    return;
  }
  const std::string& object = name();
  const auto underscore = object.find('_');
  send_console_line("Bot_" + (underscore == std::string::npos ? std::string() : object.substr(underscore + 1)) +
                    " Has joined the game");
  Active = true;
  if (agent) {
    agent->set_speed(kDashSpeed);
    agent->set_stopping_distance(3);
    agent->set_acceleration(10);
  }
  if (GC) {
    BulletClone = GC->BulletClone;
    GC->Players.emplace_back(&game_object());
  }
}

// The networking layer tells each copy of the bot whether this machine is its server.
bool Enemy::learn_role() {
  const auto* id = game_object().get_component<engine::net::NetworkIdentity>();
  got = id != nullptr;
  isServer = id && id->is_server();
  return got;
}

// ---- what every machine shows ----------------------------------------------------------

void Enemy::show_bot() {
  if (const engine::Camera* camera = engine::Camera::main(engine())) {
    if (PlayerName) show_name_tag(PlayerName->transform(), *camera);
    if (HealthBar) HealthBar->transform().set_rotation(camera->transform().rotation());
  }
  if (HealthBar) HealthBar->transform().set_local_scale({float(Health * kHealthBarPerPoint), 0.2f, 0.2f});
  if (!GotName && EM && !EM->replicated_name().empty()) {
    show_name(EM->replicated_name());
    GotName = true;
  }
}

// A machine that joined after the bot was named learns the name from the replicated one:
// it names the object too, as the update that named it on the others did.
void Enemy::show_name(const std::string& bot_name) {
  if (PlayerName)
    if (auto* text = PlayerName->get_component<engine::TextMesh>()) text->text = bot_name;
  if (name() != "Player " + bot_name) game_object().set_name("Player " + bot_name);
}

void Enemy::RecieveCommand(int mode, int health, std::string bot_name) {
  if (bot_name != kKeepName) show_name(bot_name);
  Health = health;
  if (mode == kBotNamed) return;
  if (!PS) PS = game_object().get_component<engine::ParticleEffect>();
  if (Sound && ExplodeSound) Sound->play_one_shot(ExplodeSound, 1.0f);
  if (PS) PS->play();
}

// Lines on every player's console go through the local player's networked object; a
// server without one logs them.
void Enemy::send_console_line(const std::string& text) {
  engine::Component* local = GC && GC->playerScript ? GC->playerScript->PM.get() : nullptr;
  if (local && local->class_info().operation("SendDatText")) {
    engine::call_operation(*local, "SendDatText", std::array{engine::Value(text)});
    return;
  }
  engine::log_info(text);
}

// ---- the server's decisions ----------------------------------------------------------------

void Enemy::decide() {
  const float dt = float(engine().clock().frame_time());
  delay -= dt;
  if (Status == kTurning) {
    if (gone(CurrentTarget)) {
      Status = "lost player";
    } else {
      halt();
      turn_towards(CurrentTarget->transform().position(), 2 * dt);
    }
  }
  if (!Active || delay >= 0 || !GC || GC->MstopAll) return;  // the match over, the bot stays where it is

  const Vec3 here = transform().position();
  std::vector<float> distances;
  std::erase_if(GC->Players, gone);
  for (const auto& entry : GC->Players)
    if (entry.get() != &game_object() && !team_mates(game_object(), *entry))
      distances.push_back(Vec3::distance(entry->transform().position(), here));
  std::sort(distances.begin(), distances.end());
  delay = kDecisionDelay;
  if (agent) {
    agent->set_speed(kDecisionSpeed * drive_factor(game_object()));
    if (agent->path_status() == engine::NavPathStatus::Partial) target = wayPoint = Vec3::zero();
  }
  if (distances.empty()) return;

  const float d = distances.front();
  if (d < kBackUpWithin) {
    back_up();
  } else if (d < kFightWithin) {
    if (R.range(0, 15) == 3) run_away();
    else if (Status != kTurning || R.range(0, 2) == 1) aim_or_close_in();
  } else if (d < kNearestWithin) {
    go_to_nearest();
  } else {
    go_to_random(d);
  }
}

void Enemy::turn_towards(Vec3 point, float factor) {
  const Vec3 along = (point - transform().position()).normalized();
  if (along.sqr_length() == 0) return;
  transform().set_rotation(Quat::slerp(transform().rotation(), Quat::look_rotation(along), factor));
}

void Enemy::halt() {
  if (!agent) return;
  agent->set_velocity(Vec3::zero());
  agent->reset_path();
}

void Enemy::back_up() {
  Status = "backing up";
  if (wayPoint == Vec3::zero() || R.range(0, 7) == 5) {
    halt();
    Status = "re backing up";
    const Vec3 here = transform().position();
    // The entry at 1 as the last sort (this bot's or another's) left the list.
    const auto& players = GC->Players;
    const GameObject* other = players.size() > 1 ? players[1].get() : nullptr;
    const Vec3 from = other ? other->transform().position() : here;
    auto unfit = [&] {
      return Vec3::angle(from - here, here - wayPoint) < kBackUpAngle || Vec3::distance(wayPoint, here) < kBackUpDistance;
    };
    wayPoint = scatter_around(here, kBackUpScatter, R);
    for (int repick = 0; repick < kBackUpRepicks && unfit(); ++repick) wayPoint = scatter_around(here, kBackUpScatter, R);
  }
  if (agent) agent->set_speed(kDashSpeed * drive_factor(game_object()));
  drive_to(wayPoint);
  delay = kBackUpDelay;
  target = Vec3::zero();
}

void Enemy::run_away() {
  const Vec3 here = transform().position();
  Vec3 point = scatter_around(here, kRunScatter, R);
  for (int draw = 1; draw < kMostRunDraws && Vec3::distance(point, here) < kRunDistance; ++draw)
    point = scatter_around(here, kRunScatter, R);
  if (agent) agent->set_speed(kDashSpeed * drive_factor(game_object()));
  delay = float(R.range(1, 4));
  target = point;
  Status = "running away";
  drive_to(point);
}

// Sorts the match's players by distance from this bot (itself first) and returns the
// nearest other one (in a team match, of the other team).
GameObject* Enemy::sort_players_nearest_other() {
  const Vec3 here = transform().position();
  auto& players = GC->Players;
  std::stable_sort(players.begin(), players.end(), [&](const auto& a, const auto& b) {
    return Vec3::distance(a->transform().position(), here) < Vec3::distance(b->transform().position(), here);
  });
  for (const auto& entry : players)
    if (entry.get() != &game_object() && !team_mates(game_object(), *entry)) return entry.get();
  return nullptr;
}

void Enemy::aim_or_close_in() {
  GameObject* nearest = sort_players_nearest_other();
  if (!nearest || !barrel) return;
  const Vec3 from = barrel->transform().position();
  const Vec3 aim = (nearest->transform().position() - from).normalized();
  CurrentTarget = nearest;
  const auto hit = engine::raycast(engine(), from, aim);
  if (hit && hit->game_object) {
    const GameObject& seen = tank_of(*hit->game_object);
    if (seen.compare_tag("Player") || seen.compare_tag("enemy")) {
      Status = kTurning;
      halt();
      turn_towards(nearest->transform().position(), 3 * float(engine().clock().frame_time()));
      return;
    }
  }
  wayPoint = Vec3::zero();
  if (target == Vec3::zero()) target = nearest->transform().position();
  Status = "getting closer to nearest player";
  drive_to(target);
}

void Enemy::go_to_nearest() {
  if (GameObject* nearest = sort_players_nearest_other()) drive_to(nearest->transform().position());
  Status = "going to to nearest player";
}

void Enemy::go_to_random(float nearest) {
  const auto& players = GC->Players;
  if (target == Vec3::zero()) {
    if (team_of(game_object()) == kNoTeam) {
      target = players[size_t(R.range(0, int(players.size())))]->transform().position();
    } else {
      // A team's bot heads for one of the other team.
      std::vector<const GameObject*> others;
      for (const auto& entry : players)
        if (opponents(game_object(), *entry)) others.push_back(entry.get());
      if (others.empty()) return;
      target = others[size_t(R.range(0, int(others.size())))]->transform().position();
    }
  }
  if (Vec3::distance(target, transform().position()) < kArrived) {
    Status = "fail";
    target = Vec3::zero();
    return;
  }
  drive_to(target);
  delay = kRandomDelay;
  Status = "going to random player, distance:" + engine::Value(nearest).to_display();
}

}  // namespace game

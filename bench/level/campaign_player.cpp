#include "campaign_player.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/clock.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "enemy/enemy.h"
#include "level/autodrive.h"
#include "level/game_control.h"
#include "level/player.h"
#include "level/tank_parts.h"

namespace campaign {

using engine::Vec3;

namespace {

// Metres: nearer than this, a tank in sight is fought. Enemies see 30 m ahead of their barrel
// and come for a player within 40 m: a player learns to open fire before they can.
constexpr float kEngageWithin = 40;
constexpr float kAimWithin = 1.5f;   // degrees: the turn stops this near the target's bearing
constexpr float kFireFacing = 4;     // degrees: the line of fire is judged once this near
// Metres: with a bad line, nearer than this it backs off (out of the enemy's reach, while the
// ground under it changes its aim), farther it closes in.
constexpr float kBackOffWithin = 28;
constexpr double kStuckCheck = 1.5;     // seconds between looks whether it got anywhere
constexpr float kStuckBelow = 0.75f;    // metres: less than this since the last look is stuck
constexpr double kOtherWayFor = 2;      // seconds of driving the other way out of it
constexpr double kRethinkEvery = 0.25;  // seconds between choices of the enemy to fight
// The shell as a player learns it: it leaves 1.7 m ahead of the barrel along the hull's
// forward at 40 m/s and sinks 1 m in its first second.
constexpr float kShellAhead = 1.7f;
constexpr float kShellSpeed = 40;
constexpr float kShellSink = 1;  // metres per second squared, halved
// How near the middle of a tank's hull (2.7 x 1.1 x 2 m) the shell must pass to meet it:
// above or below, and to either side.
constexpr float kHitHeight = 0.55f;
constexpr float kHitSide = 0.9f;

struct Foe {
  engine::GameObject* tank = nullptr;
  Vec3 middle;  // of its hull
};

std::vector<Foe> living_enemies(const game::GameControl& gc) {
  std::vector<Foe> out;
  if (!gc.EnemyTanksHolder) return out;
  for (engine::Transform* child : gc.EnemyTanksHolder->transform().children()) {
    engine::GameObject& tank = child->game_object();
    auto* enemy = tank.get_component<game::Enemy>();
    if (!enemy || enemy->Dying || !tank.active_in_hierarchy()) continue;
    const engine::GameObject* hull = tank.find_child("NewTank");
    out.push_back({&tank, hull ? hull->transform().transform_point(Vec3(0, 0.6f, 0)) : tank.transform().position()});
  }
  return out;
}

Vec3 muzzle(const game::Player& player) {
  if (!player.barrel) return player.transform().position();
  const engine::Transform& b = player.barrel->transform();
  return b.position() + b.transform_direction(Vec3(-kShellAhead, 0, 0));
}

// Where a shell fired now passes the enemy's hull, from its middle: up (+) or down, and aside.
struct Miss {
  bool ahead = false;  // the enemy lies ahead of the muzzle at all
  float over = 0, aside = 0;
};
Miss line_of_fire(const game::Player& player, const Foe& foe) {
  const Vec3 from = muzzle(player), along = player.transform().forward();
  const float s = Vec3::dot(foe.middle - from, along);
  if (s <= 0) return {};
  const float t = s / kShellSpeed;
  const Vec3 off = foe.middle - (from + along * s - Vec3(0, kShellSink * t * t, 0));
  return {true, off.y, Vec3(off.x, 0, off.z).length()};
}

// Nothing stands between the muzzle and the enemy's hull.
bool in_sight(const game::Player& player, const Foe& foe) {
  const Vec3 from = muzzle(player), to = foe.middle - from;
  const auto hit = engine::raycast(player.engine(), from, to.normalized(), to.length() + 2,
                                   engine::kDefaultRaycastLayers, engine::QueryTriggers::Ignore);
  return hit && &game::tank_of(*hit->game_object) == foe.tank;
}

class ScriptedPlayer {
 public:
  ScriptedPlayer(engine::Engine& engine, const PlayOptions& options)
      : engine_(engine), options_(options), steering_(engine) {}

  // Sets the axes for this frame.
  void step(const game::Player& player, const game::GameControl& gc, engine::Input& input) {
    const double now = engine_.clock().time();
    game::DriveAxes axes;
    bool fire = false;
    const std::vector<Foe> foes = living_enemies(gc);
    if (!player.Active) {
      sighted_since_ = -1;  // destroyed: it looks about it afresh when back
    } else if (foes.empty()) {
      if (gc.EndPad) axes = steering_.toward(player.transform(), gc.EndPad->transform().position());
      doing_ = "to the end pad";
    } else {
      fight(player, choose(foes, player, now), now, axes, fire);
    }
    input.set_axis_override("Vertical", axes.vertical);
    input.set_axis_override("Horizontal", axes.horizontal);
    // The trigger is pressed for two frames and let go for two, so that every press and every
    // release meets a physics step (there are fewer steps than frames).
    if (fire || trigger_frames_ % 4 != 0) ++trigger_frames_;
    const int phase = trigger_frames_ % 4;
    input.set_axis_override("shoot", phase == 1 || phase == 2 ? 1.0f : 0.0f);
  }

  // What it was doing in the last frame, for the trace.
  const std::string& doing() const { return doing_; }

 private:
  // The enemy fought: kept while it lives, unless another comes much nearer.
  Foe choose(const std::vector<Foe>& foes, const game::Player& player, double now) {
    const Vec3 at = player.transform().position();
    const Foe* kept = nullptr;
    for (const Foe& f : foes)
      if (f.tank == target_) kept = &f;
    if (kept && now - chosen_at_ < kRethinkEvery) return *kept;
    const Foe* nearest = &*std::min_element(foes.begin(), foes.end(), [&](const Foe& a, const Foe& b) {
      return Vec3::distance(a.middle, at) < Vec3::distance(b.middle, at);
    });
    if (!kept || Vec3::distance(nearest->middle, at) < 0.6f * Vec3::distance(kept->middle, at)) kept = nearest;
    if (kept->tank != target_) {
      target_ = kept->tank;
      sighted_since_ = -1;
      steering_.replan();
    }
    chosen_at_ = now;
    return *kept;
  }

  void fight(const game::Player& player, const Foe& foe, double now, game::DriveAxes& axes, bool& fire) {
    const engine::Transform& hull = player.transform();
    const float distance = Vec3::distance(foe.middle, hull.position());
    if (distance > kEngageWithin || !in_sight(player, foe)) {
      sighted_since_ = -1;
      axes = steering_.toward(hull, foe.tank->transform().position());
      doing_ = distance > kEngageWithin ? "hunting" : "hunting, out of sight";
      return;
    }
    // It takes a moment to see the enemy; meanwhile it turns to face it.
    if (sighted_since_ < 0) sighted_since_ = now;
    axes = game::Steering::face(hull, foe.middle, kAimWithin);
    const Vec3 to = foe.middle - hull.position();
    doing_ = "turning";
    if (Vec3::angle(Vec3(hull.forward().x, 0, hull.forward().z), Vec3(to.x, 0, to.z)) > kFireFacing) return;
    const Miss miss = line_of_fire(player, foe);
    if (miss.ahead && std::abs(miss.over) <= kHitHeight && miss.aside <= kHitSide) {
      fire = now - sighted_since_ >= options_.reaction_seconds;
      doing_ = fire ? "firing" : "seeing it";
      return;
    }
    // Over or under it: the ground tilts the barrel. It drives on, so that the ground under it
    // changes its aim: away from an enemy near enough to fire back, toward one farther off;
    // the other way for a while when that gets it nowhere (a bank behind it).
    float way = distance < kBackOffWithin ? -1.0f : 1.0f;
    if (now - checked_at_ >= kStuckCheck) {
      if (Vec3::distance(hull.position(), checked_from_) < kStuckBelow) other_way_until_ = now + kOtherWayFor;
      checked_at_ = now;
      checked_from_ = hull.position();
    }
    if (now < other_way_until_) way = -way;
    axes.vertical = way;
    if (options_.trace) {
      char text[96];
      std::snprintf(text, sizeof text, "a bad line at %.0f m (%.1f m over, %.1f m aside)", distance, miss.over, miss.aside);
      doing_ = text;
    }
  }

  engine::Engine& engine_;
  PlayOptions options_;
  game::Steering steering_;
  const engine::GameObject* target_ = nullptr;
  double chosen_at_ = -1e9;
  double sighted_since_ = -1;  // the enemy fought has been in sight since
  int trigger_frames_ = 0;
  double checked_at_ = -1e9, other_way_until_ = -1;
  Vec3 checked_from_;
  std::string doing_;
};

bool on_the_end_pad(const game::Player& player, const game::GameControl& gc) {
  return !player.Active && !player.Dying && gc.EndPad &&
         game::across_ground(player.transform().position(), gc.EndPad->transform().position()) < 6;
}

// "  12.5 s died at (54, 4, 30) a bad line at 9 m (...); Enemy 1 9 m (1.4 m up) ..."
void trace(double seconds, const char* what, const game::Player& player, const game::GameControl& gc,
           const std::string& doing) {
  const Vec3 at = player.transform().position();
  std::string line;
  char part[128];
  std::snprintf(part, sizeof part, "  %5.1f s %s at (%.0f, %.0f, %.0f) %s;", seconds, what, at.x, at.y, at.z,
                doing.c_str());
  line = part;
  for (const Foe& f : living_enemies(gc)) {
    std::snprintf(part, sizeof part, " %s %.0f m (%.1f m up)", f.tank->name().c_str(), Vec3::distance(f.middle, at),
                  f.middle.y - at.y);
    line += part;
  }
  std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace

PlayOutcome play_level(engine::Engine& engine, const PlayOptions& options) {
  PlayOutcome out;
  engine::Input* input = engine.system<engine::Input>();
  engine::GameObject* setup = engine.scene().find_path("/_Game Setup");
  engine::GameObject* tank = engine.scene().find_path("/Player");
  const game::GameControl* gc = setup ? setup->get_component<game::GameControl>() : nullptr;
  if (!input || !gc || !tank || !tank->get_component<game::Player>()) return out;
  const engine::Handle<game::Player> player(tank->get_component<game::Player>());
  ScriptedPlayer scripted(engine, options);
  const engine::Clock& clock = engine.clock();
  // Until play begins (the intro, the begin-game fade) there is nothing to steer.
  const double give_up = clock.time() + 120;
  while (player && !player->Active && clock.time() < give_up) engine.run_frame();
  out.enemies = gc->TotalEnemys;
  const double started = clock.time();
  int lives = gc->lives, kills = gc->EnemysKilled;
  while (player && gc->lives > 0 && clock.time() - started < options.max_seconds) {
    if (on_the_end_pad(*player, *gc)) {
      out.won = true;
      break;
    }
    scripted.step(*player, *gc, *input);
    engine.run_frame();
    if (options.trace && (gc->lives != lives || gc->EnemysKilled != kills)) {
      trace(clock.time() - started, gc->lives != lives ? "died" : "kill", *player, *gc, scripted.doing());
      lives = gc->lives;
      kills = gc->EnemysKilled;
    }
  }
  for (const char* axis : {"Vertical", "Horizontal", "shoot"}) input->set_axis_override(axis, 0);
  out.seconds = clock.time() - started;
  out.lives_left = out.won ? gc->lives : 0;
  out.kills = gc->EnemysKilled;
  return out;
}

}  // namespace campaign

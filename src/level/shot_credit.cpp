/*
 * Works out from a shell's name who fired it, and credits that tank with hits and kills. The name
 * leads to the shooter's object in the scene, whose tag decides whether a bot's or a networked
 * player's tallies are raised. It also decides when a shell does no harm and removes such a shell.
 */
#include "level/shot_credit.h"

#include "engine/core/engine.h"
#include "engine/log/log.h"
#include "engine/core/registry.h"
#include "engine/math/rounding.h"
#include "level/bullet.h"
#include "level/match_seam.h"
#include "level/tank_boosts.h"
#include "level/tank_sides.h"

namespace game {

namespace {

constexpr std::string_view kBotClass = "Enemy";

// Adds one to the integer field `tally` of `c`, saturating, and returns the new value.
int count_one_more(engine::Component& c, std::string_view tally) {
  // A missing or non-integer field counts as 0, so the first credit gives 1.
  const auto now = engine::get_field(c, tally);
  const int next = engine::saturating_add(now ? now->as_int().value_or(0) : 0, 1);
  engine::set_field(c, tally, engine::Value(next));
  return next;
}

void credit(engine::GameObject& shooter, std::string_view bot_tally, std::string_view local_tally,
            std::string_view replicated) {
  if (shooter.compare_tag("enemy")) {
    if (engine::Component* bot = shooter.get_component(kBotClass)) {
      count_one_more(*bot, bot_tally);
      return;
    }
  } else if (engine::Component* pm = shooter.get_component(kNetworkedPlayerClass)) {
    // The local tally is the one counted; its new value is then copied to the replicated field.
    engine::set_field(*pm, replicated, engine::Value(count_one_more(*pm, local_tally)));
    return;
  }
  engine::log_error("No tallies to credit on " + shooter.name());
}

}  // namespace

// Returns the second word: "Bullet Red 2" gives "Red", and "Bullet" gives an empty string.
std::string participant_name(std::string_view object_name) {
  const auto first = object_name.find(' ');
  if (first == std::string_view::npos) return {};
  const auto rest = object_name.substr(first + 1);
  return std::string(rest.substr(0, rest.find(' ')));
}

// Null when the shell names no one or that tank is no longer in the scene, so callers must check.
engine::GameObject* find_shooter(const engine::GameObject& shell) {
  const std::string shooter = participant_name(shell.name());
  if (shooter.empty()) return nullptr;
  return shell.engine().scene().find("Player " + shooter);
}

void credit_hit(engine::GameObject& shooter) { credit(shooter, "Hits", "LocalHits", "Hits"); }
void credit_kill(engine::GameObject& shooter) { credit(shooter, "Kills", "LocalKills", "Kills"); }

// The shield is tested first, so it works even when the shooter cannot be found.
bool shell_spares(const engine::GameObject& shell, const engine::GameObject& target) {
  if (shielded(target)) return true;
  const engine::GameObject* shooter = find_shooter(shell);
  return shooter && team_mates(*shooter, target);
}

void burst_harmlessly(engine::GameObject& shell) {
  if (auto* b = shell.get_component<bullet>()) return b->burst();
  engine::destroy(&shell);
}

}  // namespace game

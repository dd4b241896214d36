// Who fired a multiplayer shell, what a hit earns them, and which shells do no harm. A shell is named "Bullet "
// followed by its shooter's participant name, and the shooter's tank "Player " followed by
// the same name. A bot keeps its tallies in its Enemy's `Hits` and `Kills`; a player in its
// networked companion's server tallies `LocalHits` and `LocalKills`, each copied at once
// into the replicated `Hits` and `Kills`. Both are reached by name through the class
// registry, so that the level and the enemy need not know the match's classes.
#pragma once

#include <string>
#include <string_view>

#include "engine/core/game_object.h"

namespace game {

// The second space-separated word of an object's name ("Player Bot_5" gives "Bot_5"); empty
// when the name has no second word.
std::string participant_name(std::string_view object_name);

// The tank that fired `shell` ("Player " + the shell name's second word), or null when it is
// gone or its name cannot be read from the shell's.
engine::GameObject* find_shooter(const engine::GameObject& shell);

// One more hit, or kill, for a shooter: a bot (tagged "enemy") in its Enemy's `Hits` or
// `Kills`, a player in its PlayerMultiplayer's `LocalHits` or `LocalKills` and the
// replicated copy. A shooter without either companion gets nothing (logged).
void credit_hit(engine::GameObject& shooter);
void credit_kill(engine::GameObject& shooter);

// Whether `shell` leaves the tank `target` belongs to unharmed and uncredited: a team-mate
// fired it, or the target holds a shield. A shell whose shooter is gone harms as ever.
bool shell_spares(const engine::GameObject& shell, const engine::GameObject& target);
// Ends a shell that spared its target: it stops and bursts there (or, without its behaviour,
// is destroyed).
void burst_harmlessly(engine::GameObject& shell);

}  // namespace game

// A scripted player for the campaign: it plays a level through the input axes as a person at
// the keys would, and says how it went. It hunts the enemies one after another (the nearest
// first, or one that comes much nearer), turns its tank to face the one it fights and fires
// when it sees down the barrel that the shell will meet it, from beyond the enemies' reach when
// it can. Where the ground tilts the barrel over or under the enemy it drives on, so that the
// ground changes its aim: back, out of reach, from an enemy that is near, on toward one that is
// far. With every enemy destroyed it drives onto the end pad. It knows what a player sees on
// the screen: where the tanks are, where its barrel points and whether a hill or a tree stands
// between.
#pragma once

#include <string>

#include "engine/core/engine.h"

namespace campaign {

struct PlayOutcome {
  bool won = false;      // on the end pad with a life left
  int lives_left = 0;    // 0 after a lost level
  int kills = 0;         // enemies destroyed
  int enemies = 0;       // enemies in the level
  double seconds = 0;    // of play, from the start of play to the end pad or the last life lost
};

struct PlayOptions {
  double max_seconds = 420;      // of play, before the attempt counts as lost
  double reaction_seconds = 0.2;  // the line of fire must hold this long before the trigger is pressed
  bool trace = false;             // a line on standard error for every kill and death
};

// Plays the level that is loaded in `engine` (its first frame run, intro or not) to the end.
PlayOutcome play_level(engine::Engine& engine, const PlayOptions& options = {});

}  // namespace campaign

// Bringing a player's preference store up to this build: a fresh store gets its first
// keys, a store written by an earlier build is converted, and missing settings get
// their defaults. Run by the main menu each time it starts.
#pragma once

#include <string>

namespace engine {
class PreferenceStore;
}

namespace foundation {

// Returns the diagnostic lines the menu shows (each starting with "\n").
std::string prepare_store(engine::PreferenceStore& store, int build_version);

// Moves the records of earlier builds (levels "a" to "i" of one group) to level codes
// "11" to "19" and derives the unlock of group 1 from "LevelProgress".
void convert_old_progress(engine::PreferenceStore& store);

}  // namespace foundation

/*
 * Brings the preference store up to the running build. The stored version picks the path: without
 * one the store is wiped and started afresh, a lower one is raised and old progress converted, and
 * an equal or higher one is kept. Setting defaults come last because the wipe would remove them.
 */
#include "foundation/prefs/store_preparation.h"

#include <algorithm>

#include "engine/prefs/preference_store.h"
#include "foundation/prefs/keys.h"

namespace foundation {

void convert_old_progress(engine::PreferenceStore& store) {
  const int progress = store.get_int(keys::LevelProgress);
  // With this key gone, a later version rise does not convert again, which would reset points and
  // times to 0.
  store.delete_key(keys::LevelProgress);
  // Written as a comparison: progress - 1 overflows for the smallest stored integer.
  const int unlocked = progress > 1 ? progress - 1 : 1;
  store.set_int(keys::group_unlock(1), unlocked);
  // The old form named nine levels; a larger progress converts those nine.
  const int convert = std::min(unlocked, 9);
  // A progress of 5 gives 4 unlocked levels, so "a" to "d" become "11" to "14". Only cogs carry
  // over; points and times restart at 0.
  for (int i = 1; i <= convert; ++i) {
    const std::string letter(1, keys::OldLevelLetters[i - 1]);
    const std::string code = keys::level_code(1, i);
    store.set_int(keys::level_points(code), 0);
    store.delete_key(letter + keys::PointsSuffix);
    store.set_int(keys::level_time(code), 0);
    store.delete_key(letter + keys::TimeSuffix);
    store.set_int(keys::level_cogs(code), store.get_int(letter + keys::CogsSuffix));
    store.delete_key(letter + keys::CogsSuffix);
  }
}

std::string prepare_store(engine::PreferenceStore& store, int build_version) {
  std::string debug;
  if (!store.has_key(keys::Version)) {
    debug += "\n NEW \n Version: " + std::to_string(build_version);
    store.delete_all();
    store.set_int(keys::Version, build_version);
    store.set_int(keys::group_unlock(1), 1);
  } else {
    debug += "\n Version: " + std::to_string(build_version);
    if (store.get_int(keys::Version) < build_version) {
      debug += "\n New Version: " + std::to_string(build_version);
      debug += "\n Level: " + std::to_string(store.get_int(keys::LevelProgress));
      store.set_int(keys::Version, build_version);
      // A store without the old progress key already holds new-form records: keep them.
      if (store.has_key(keys::LevelProgress)) convert_old_progress(store);
    }
  }
  // Quality stands for all three settings: when it is missing, Sensitivity and Volume are
  // overwritten too.
  if (!store.has_key(keys::Quality)) {
    store.set_int(keys::Sensitivity, 40);
    store.set_int(keys::Volume, 70);
    store.set_int(keys::Quality, 4);
  }
  return debug;
}

}  // namespace foundation

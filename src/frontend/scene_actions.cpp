/*
 * Loads scene 0 through Return, which can be reached by name, and empties the preferences when
 * ResetStuff starts.
 */
#include "frontend/scene_actions.h"

#include "engine/core/engine.h"
#include "engine/prefs/preference_store.h"

namespace frontend {

void EndReturn::Return() { engine().scenes().load(0); }

void EndReturn::describe(engine::ClassBuilder<EndReturn>& c) { c.op("Return", &EndReturn::Return); }

void ResetStuff::on_start() { engine().prefs().delete_all(); }

}  // namespace frontend

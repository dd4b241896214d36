// The navigation module's entry points for game code: class registration and the
// current engine's navigation system.
#pragma once

#include "engine/nav/nav_mesh_agent.h"
#include "engine/nav/nav_settings.h"
#include "engine/nav/nav_system.h"
#include "engine/nav/nav_types.h"

namespace engine {

// Registers NavMeshAgent and NavSettings (once).
void register_nav_classes();

// The current engine's navigation system, or null (logged once) when it has none.
NavSystem* nav_system();

}  // namespace engine

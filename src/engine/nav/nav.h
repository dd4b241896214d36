// The navigation module's entry point for game code: class registration and the headers
// of its components and system.
#pragma once

#include "engine/nav/nav_mesh_agent.h"
#include "engine/nav/nav_settings.h"
#include "engine/nav/nav_system.h"
#include "engine/nav/nav_types.h"

namespace engine {

// Registers NavMeshAgent and NavSettings (once).
void register_nav_classes();

}  // namespace engine

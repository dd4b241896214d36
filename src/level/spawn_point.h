// A place where tanks may (re)appear in a multiplayer map. The connection manager puts
// joining players at these markers in turn; respawns rotate through them (spawn_rotation.h).
#pragma once

#include "engine/net/network_start_position.h"

namespace game {

class SpawnPoint final : public engine::net::NetworkStartPosition {};

}  // namespace game

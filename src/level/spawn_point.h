// A place where tanks may (re)appear in a multiplayer map.
#pragma once

#include "engine/core/component.h"

namespace game {

class SpawnPoint final : public engine::Behaviour {};

}  // namespace game

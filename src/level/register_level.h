// Registers the level-play behaviours with the class registry.
#pragma once

namespace game {
void register_level_classes();
}

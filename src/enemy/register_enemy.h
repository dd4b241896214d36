// Registers the enemy tank's behaviours with the class registry.
#pragma once

namespace game {
void register_enemy_classes();
}

// Registers the in-level interface with the class registry.
#pragma once

namespace game {
void register_hud_classes();
}

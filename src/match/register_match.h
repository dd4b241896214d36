// Registers the multiplayer match's behaviour classes (the networked player, bots' and
// shots' networked halves, the match controller) with the engine's class registry.
#pragma once

namespace game {
void register_match_classes();
}

// Registers the lobby's behaviour classes with the engine's class registry.
#pragma once

namespace lobby {
void register_lobby_classes();
}

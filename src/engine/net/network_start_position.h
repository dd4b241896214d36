// Marks a place where the connection manager puts a new connection's player: the scene's
// start positions (those active, in hierarchy order) are taken in turn. Without any, a
// player appears where its template puts it.
#pragma once

#include "engine/core/component.h"

namespace engine::net {

class NetworkStartPosition : public Component {};

}  // namespace engine::net

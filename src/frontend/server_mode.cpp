#include "frontend/server_mode.h"

#include "engine/core/engine.h"

namespace frontend {

// The flag belongs to the engine (a host and its clients may share a process).
void set_dedicated_server(bool on) {
  if (engine::Engine::has_current()) engine::Engine::current().set_server(on);
}

bool dedicated_server() { return engine::Engine::has_current() && engine::Engine::current().server(); }

}  // namespace frontend

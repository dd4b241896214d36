#include "engine/nav/nav.h"

#include "engine/core/engine.h"
#include "engine/log/log.h"
#include "engine/core/registry.h"

namespace engine {

void register_nav_classes() {
  static bool done = false;
  if (done) return;
  done = true;
  ClassRegistry::instance().add<NavMeshAgent>("NavMeshAgent");
  ClassRegistry::instance().add<NavSettings>("NavSettings");
}

NavSystem* nav_system() {
  NavSystem* system = Engine::has_current() ? Engine::current().system<NavSystem>() : nullptr;
  static bool logged = false;
  if (!system && !logged) {
    log_error("Navigation: the engine has no navigation system; agents stay put");
    logged = true;
  }
  return system;
}

}  // namespace engine

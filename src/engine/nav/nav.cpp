/*
 * Adds the agent and settings components to the class registry; a static flag makes repeat calls
 * do nothing.
 */
#include "engine/nav/nav.h"

#include "engine/core/registry.h"

namespace engine {

void register_nav_classes() {
  static bool done = false;
  if (done) return;
  done = true;
  ClassRegistry::instance().add<NavMeshAgent>("NavMeshAgent");
  ClassRegistry::instance().add<NavSettings>("NavSettings");
}

}  // namespace engine

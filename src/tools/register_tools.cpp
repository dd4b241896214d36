/*
 * Adds both tool classes to the registry together; finding Setup there means an earlier call did
 * so, and a repeat changes nothing.
 */
#include "tools/register_tools.h"

#include "engine/core/registry.h"
#include "tools/editing_tools.h"
#include "tools/setup.h"

namespace game {

void register_tools_classes() {
  auto& r = engine::ClassRegistry::instance();
  if (r.find("Setup")) return;
  r.add<Setup>("Setup");
  r.add<EditingTools>("EditingTools");
}

}  // namespace game

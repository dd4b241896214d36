/*
 * Adds the online components to the class registry; a repeated call finds the first class and
 * changes nothing.
 */
#include "online/register_online.h"

#include "engine/core/registry.h"
#include "online/list_registration.h"
#include "online/relay_host.h"

namespace online {

void register_online_classes() {
  auto& r = engine::ClassRegistry::instance();
  if (r.find("ListRegistration")) return;
  r.add<ListRegistration>("ListRegistration");
  r.add<RelayHost>("RelayHost");
}

}  // namespace online

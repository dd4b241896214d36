/*
 * Makes the lobby's behaviours known to the engine's shared class registry under their names.
 */
#include "lobby/register_lobby.h"

#include "engine/core/registry.h"
#include "lobby/advertisement_sender.h"
#include "lobby/hub_control.h"
#include "lobby/mconnect_button.h"
#include "lobby/network_discovery_trigger.h"
#include "lobby/network_manager_link.h"
#include "lobby/server_log.h"
#include "lobby/update_input_field.h"

namespace lobby {

void register_lobby_classes() {
  auto& r = engine::ClassRegistry::instance();
  // HubControl stands for the whole set: it is added first, so finding it means an earlier call
  // ran and a repeat adds nothing.
  if (r.find("HubControl")) return;
  r.add<HubControl>("HubControl");
  r.add<NetworkDiscoveryTrigger>("NetworkDiscoveryTrigger");
  r.add<MConnectButton>("MConnectButton");
  r.add<UpdateInputField>("UpdateInputField");
  r.add<LanAdvertiser>("LanAdvertiser");
  r.add<NetworkManagerLink>("NetworkManagerLink");
  r.add<ServerLog>("ServerLog");
}

}  // namespace lobby

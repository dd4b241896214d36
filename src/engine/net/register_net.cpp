/*
 * Enters the networking components in the shared class registry under fixed names.
 */
#include "engine/net/register_net.h"

#include "engine/core/registry.h"
#include "engine/net/network_identity.h"
#include "engine/net/network_manager.h"
#include "engine/net/network_name.h"
#include "engine/net/network_pose.h"
#include "engine/net/network_start_position.h"

namespace engine::net {

void register_net_classes() {
  auto& r = ClassRegistry::instance();
  // Each name is looked up before it is added, so calling this again adds nothing, and a name that
  // is already present keeps its class.
  if (!r.find("NetworkIdentity")) r.add<NetworkIdentity>("NetworkIdentity");
  if (!r.find("NetworkManager")) r.add<NetworkManager>("NetworkManager");
  if (!r.find("NetworkPose")) r.add<NetworkPose>("NetworkPose");
  if (!r.find("NetworkName")) r.add<NetworkName>("NetworkName");
  if (!r.find("NetworkStartPosition")) r.add<NetworkStartPosition>("NetworkStartPosition");
}

}  // namespace engine::net

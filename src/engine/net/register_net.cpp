#include "engine/net/register_net.h"

#include "engine/core/registry.h"
#include "engine/net/network_manager.h"
#include "engine/net/network_name.h"
#include "engine/net/network_pose.h"

namespace engine::net {

void register_net_classes() {
  auto& r = ClassRegistry::instance();
  if (!r.find("NetworkManager")) r.add<NetworkManager>("NetworkManager");
  if (!r.find("NetworkPose")) r.add<NetworkPose>("NetworkPose");
  if (!r.find("NetworkName")) r.add<NetworkName>("NetworkName");
}

}  // namespace engine::net

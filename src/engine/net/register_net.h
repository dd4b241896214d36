// Registers the networking layer's components (NetworkIdentity, NetworkManager, NetworkPose,
// NetworkName, NetworkStartPosition) with the class registry, so scenes and templates can
// carry them.
#pragma once

namespace engine::net {

void register_net_classes();

}  // namespace engine::net

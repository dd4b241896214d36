/*
 * Keeps an object's name and its replicated field in step: each frame the server's copy captures a
 * changed name into the field, and other copies apply the field to their object.
 */
#include "engine/net/network_name.h"

#include "engine/core/game_object.h"
#include "engine/net/network_identity.h"
#include "engine/core/registry.h"

namespace engine::net {

void NetworkName::capture() { name = game_object().name(); }

// A copy spawned here arrives with its name already read.
void NetworkName::on_create() { take(); }

void NetworkName::on_frame() {
  const auto* id = game_object().get_component<NetworkIdentity>();
  if (id && id->is_server()) {
    if (name.get() != game_object().name()) capture();
  } else {
    take();
  }
}

void NetworkName::take() {
  // An empty field is not applied, so the object keeps its name.
  if (!name.get().empty() && name.get() != game_object().name()) game_object().set_name(name.get());
}

void NetworkName::describe(ClassBuilder<NetworkName>& c) { c.replicated("name", &NetworkName::name); }

}  // namespace engine::net

/*
 * Finds the lobby's hub control once at the start and, on each press, hands it the address to
 * join; without a hub control a press does nothing.
 */
#include "lobby/mconnect_button.h"

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/ui/text.h"
#include "lobby/hub_control.h"

namespace lobby {

void MConnectButton::on_start() {
  engine::GameObject* hub = engine().scene().find("HUBControl");
  HC = hub ? hub->get_component<HubControl>() : nullptr;
  if (!HC) engine::log_error("MConnectButton: no HubControl on \"HUBControl\"");
}

void MConnectButton::Click() {
  if (!HC) return;
  const engine::GameObject* caption = game_object().find_child("Text");
  const engine::Text* text = caption ? caption->get_component<engine::Text>() : nullptr;
  // The match is exact, so a caption such as "Online, Latency: 45" joins `ip`, as does an entry
  // without a caption.
  HC->StartClient(text && text->text() == "Online" ? OnlineAddress : ip);
}

void MConnectButton::describe(engine::ClassBuilder<MConnectButton>& c) {
  c.field("HC", &MConnectButton::HC)
      .field("ip", &MConnectButton::ip)
      .field("OnlineAddress", &MConnectButton::OnlineAddress)
      .op("Click", &MConnectButton::Click);
}

}  // namespace lobby

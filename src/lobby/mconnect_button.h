// On every server-browser entry: joins the entry's server through the lobby when pressed.
#pragma once

#include <string>

#include "engine/core/component.h"
#include "engine/core/registry.h"

namespace lobby {

class HubControl;

class MConnectButton final : public engine::Behaviour {
 public:
  engine::Handle<HubControl> HC;  // found on "HUBControl" when the button starts
  std::string ip;                 // a LAN entry's sender address, an online entry's host name
  // Where an entry captioned exactly "Online" connects (a setting of the entry template).
  std::string OnlineAddress = "192.168.0.2";

  void on_start() override;
  void Click();
  static void describe(engine::ClassBuilder<MConnectButton>& c);
};

}  // namespace lobby

// What the lobby asks of online hosting ("Host online"): create a match through a list
// service's relay, then host it locally. The component that hosts through the relay (on
// "NetworkManager", from the online folder) implements it, so the lobby needs no relay of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace lobby {

class OnlineHosting {
 public:
  virtual ~OnlineHosting() = default;
  // Starts creating the match through the list service at `service_url`; `done(success, reason)`
  // is called once, when the relay has allocated the match's address (or it failed). Then
  // `host` starts the local server on `game_port` and says whether it could.
  virtual void create_match(const std::string& service_url, std::uint16_t game_port, std::function<bool()> host,
                            std::function<void(bool, const std::string&)> done) = 0;
};

}  // namespace lobby

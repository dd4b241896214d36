#include "lobby/discovery_network.h"

namespace lobby {

namespace {

// Until the game has its socket layer the browser hears no LAN server and reaches no
// online one; each failure is reported the way a network failure would be.
class NoNetwork final : public DiscoveryNetwork {
  struct Failed final : PendingLookup, PendingEcho {
    bool done() const override { return true; }
    std::string address() const override { return {}; }
    int time_ms() const override { return -1; }
  };

 public:
  std::unique_ptr<AdvertisementListener> listen(int, const std::string&, std::string& error) override {
    error = "no socket layer in this build";
    return nullptr;
  }
  std::shared_ptr<PendingLookup> look_up(const std::string&) override { return std::make_shared<Failed>(); }
  std::shared_ptr<PendingEcho> echo(const std::string&) override { return std::make_shared<Failed>(); }
};

DiscoveryNetwork* chosen_network = nullptr;

}  // namespace

DiscoveryNetwork& discovery_network() {
  static NoNetwork system_network;
  return chosen_network ? *chosen_network : system_network;
}

void set_discovery_network(DiscoveryNetwork* network) { chosen_network = network; }

}  // namespace lobby

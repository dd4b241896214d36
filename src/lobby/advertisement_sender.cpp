#include "lobby/advertisement_sender.h"

#include <charconv>

#include "engine/core/engine.h"
#include "engine/log/log.h"
#include "engine/core/scene.h"
#include "engine/net/network_manager.h"
#include "engine/os/local_networks.h"
#include "engine/os/loopback_only.h"
#include "engine/prefs/preference_store.h"
#include "foundation/prefs/keys.h"
#include "lobby/lobby_rules.h"
#include "lobby/server_settings.h"

namespace lobby {

namespace {
constexpr double kFirstAdvertisement = 0.3;
constexpr double kAdvertisementPeriod = 0.6;
}  // namespace

std::vector<engine::os::Endpoint> default_advertisement_destinations(int port) {
  std::vector<engine::os::Endpoint> out;
  const auto p = static_cast<std::uint16_t>(port);
  for (const engine::os::Ipv4Address broadcast : engine::os::local_broadcast_addresses()) out.push_back({broadcast, p});
  // The group is added even when no local network is found, so the list is never empty.
  // Dereferencing the parse result relies on the constant being a valid address.
  out.push_back({*engine::os::Ipv4Address::parse(kAdvertisementGroup), p});
  return out;
}

// Defaults stand in only for an empty list: if every text given is rejected, the result is empty
// and nothing is sent.
std::vector<engine::os::Endpoint> advertisement_destinations(const std::vector<std::string>& texts, int port) {
  if (texts.empty()) return default_advertisement_destinations(port);
  std::vector<engine::os::Endpoint> out;
  for (const std::string& text : texts) {
    const size_t colon = text.find(':');
    // Without a colon the length is npos, so the whole text is parsed as the address and `p` keeps
    // the default port.
    const auto address = engine::os::Ipv4Address::parse(std::string_view(text).substr(0, colon));
    int p = port;
    bool ok = address.has_value();
    if (ok && colon != std::string::npos) {
      const char* first = text.data() + colon + 1;
      const char* last = text.data() + text.size();
      const auto r = std::from_chars(first, last, p);
      // The number must reach the end of the text, so "a.b.c.d:80x" is rejected, as is a colon
      // with nothing after it. The range check keeps the later cast to 16 bits from changing the
      // value.
      ok = r.ec == std::errc() && r.ptr == last && p > 0 && p <= 65535;
    }
    if (!ok) {
      engine::log_error("Advertisement: not an address to send to: \"" + text + "\"");
      continue;
    }
    out.push_back({*address, static_cast<std::uint16_t>(p)});
  }
  return out;
}

AdvertisementSender::AdvertisementSender(std::vector<engine::os::Endpoint> destinations)
    : destinations_(std::move(destinations)) {}

int AdvertisementSender::send(const Advertisement& ad) {
  const std::string text = advertisement_payload(ad);
  int sent = 0;
  // Under the loopback-only switch a network's broadcast address is refused on every try;
  // its refusal is logged once and the address left out, so a host's log is not filled with
  // the same line every 0.6 s. Other failures (a network going down) are tried again.
  std::erase_if(destinations_, [&](const engine::os::Endpoint& to) {
    // The predicate does the sending itself, once per endpoint; returning true removes that
    // endpoint for the rest of the sender's life.
    if (socket_.send_to(to, text)) {
      ++sent;
      return false;
    }
    return engine::os::loopback_only() && !to.address.is_loopback() && !to.address.is_multicast();
  });
  return sent;
}

void LanAdvertiser::on_start() {
  // A dedicated server's operator may say where it goes (--advertise).
  if (Destinations.empty() && engine().prefs().get_int(keys::Server) == 1) Destinations = server_settings(engine()).advertise;
  sender_ = std::make_unique<AdvertisementSender>(advertisement_destinations(Destinations, Port));
  // On real time: a server resting with nobody connected (its game time held) still tells
  // the network about its match.
  invoke_repeating("SendBroadcast", kFirstAdvertisement, kAdvertisementPeriod, engine::TimeBase::Real);
}

Advertisement LanAdvertiser::current() const {
  auto& store = engine().prefs();
  const engine::Scene* scene = game_object().scene();
  const auto* manager = game_object().get_component<engine::net::NetworkManager>();
  Advertisement ad{ServerName.empty() ? store.get_string(keys::ServerName) : ServerName,
                   MaxConnections,
                   map_name_of_scene(scene ? scene->name() : ""),
                   Players,
                   timerM,
                   timerS};
  if (manager && ad.max_connections <= 0) ad.max_connections = manager->max_connections;
  if (ad.players < 0) ad.players = manager ? manager->connection_count() : 0;
  // The mode the lobby stored when it hosted this match.
  if (manager && manager->is_server_active()) ad.mode = stored_match_mode(store);
  if (ad.minutes < 0) {
    const int length = store.get_int(keys::MatchLength);
    ad.minutes = length >= 1 && length < kUnlimitedMatchLength ? length : 0;
    ad.seconds = 0;
  }
  return ad;
}

// Builds the text without SendBroadcast's checks, so it can return one even when no server is
// running.
std::string LanAdvertiser::payload() const { return advertisement_payload(current()); }

// Only a running server with a name has a match to advertise.
void LanAdvertiser::SendBroadcast() {
  const auto* manager = game_object().get_component<engine::net::NetworkManager>();
  // With no manager on the object, the server check is skipped and the advertisement still goes
  // out.
  if (!sender_ || (manager && !manager->is_server_active())) return;
  const Advertisement ad = current();
  // Tested after current(), so a name taken from the preferences counts too.
  if (!ad.server_name.empty()) sender_->send(ad);
}

// Destinations and Port take effect only if set before on_start; the other fields can change at
// any time and show in the next send.
void LanAdvertiser::describe(engine::ClassBuilder<LanAdvertiser>& c) {
  c.field("Destinations", &LanAdvertiser::Destinations)
      .field("Port", &LanAdvertiser::Port)
      .field("ServerName", &LanAdvertiser::ServerName)
      .field("MaxConnections", &LanAdvertiser::MaxConnections)
      .field("Players", &LanAdvertiser::Players)
      .field("timerM", &LanAdvertiser::timerM)
      .field("timerS", &LanAdvertiser::timerS)
      .op("SendBroadcast", &LanAdvertiser::SendBroadcast);
}

}  // namespace lobby

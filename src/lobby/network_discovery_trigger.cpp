#include "lobby/network_discovery_trigger.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/core/scene.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "lobby/latency_caption.h"
#include "lobby/mconnect_button.h"

namespace lobby {

namespace {

constexpr double kLayoutTick = 0.1;
constexpr double kPingPeriod = 6.0;
constexpr float kLanTimeout = 30;  // layout ticks
constexpr float kFirstRowY = -40;
constexpr float kRowStep = 60;
constexpr float kEntryScale = 0.95f;
constexpr double kEchoPatience = 1.0;    // seconds an echo has to answer
constexpr double kLookupPatience = 2.0;  // seconds a ping waits for its server's look-up
constexpr const char* kUnresolved = "none";

std::string address_part(const std::string& from) { return from.substr(0, from.find(':')); }

}  // namespace

// ---- start and end ---------------------------------------------------------------------

void NetworkDiscoveryTrigger::on_start() {
  started_ = true;
  setuplistenbroadcast();
  OnlineServersIP.assign(OnlineServers.size(), kUnresolved);
  for (size_t i = 0; i < OnlineServers.size(); ++i) add_online_entry(i);
  // One schedule pings every online entry.
  if (!Servers.empty()) invoke_repeating("PingServers", 0, kPingPeriod);
  invoke_repeating("UpdateButtons", kLayoutTick, kLayoutTick);
}

void NetworkDiscoveryTrigger::AddOnlineServer(std::string host_name) {
  if (host_name.empty()) return;
  OnlineServers.push_back(std::move(host_name));
  OnlineServersIP.push_back(kUnresolved);
  add_online_entry(OnlineServers.size() - 1);
  if (!is_invoking("PingServers")) invoke_repeating("PingServers", 0, kPingPeriod);
}

void NetworkDiscoveryTrigger::setuplistenbroadcast() {
  std::string error;
  listener_ = discovery_network(engine()).listen(ListenPort, ListenGroup, error);
  if (!listener_) {
    engine::log_error("failed to listen on port " + std::to_string(ListenPort));
    if (!error.empty()) engine::log_info(error);
  }
}

void NetworkDiscoveryTrigger::on_destroy() { listener_.reset(); }

void NetworkDiscoveryTrigger::set_listen_port(int port) {
  if (port == ListenPort) return;
  ListenPort = port;
  if (!started_) return;
  listener_.reset();
  setuplistenbroadcast();
}

// ---- entries ---------------------------------------------------------------------------

GameEntry NetworkDiscoveryTrigger::new_entry(const std::string& address, const std::string& connect_to) {
  auto entry = std::make_shared<DiscoveredGame>();
  entry->address = address;
  if (!GameButton) {
    engine::log_error("NetworkDiscoveryTrigger: no entry template");
    return entry;
  }
  engine::GameObject* button = game_object().scene()->instantiate(GameButton->prototype(), Content.get());
  if (!button) return entry;
  button->set_name("Entry " + connect_to);
  button->transform().set_local_scale(engine::Vec3(kEntryScale, kEntryScale, kEntryScale));
  // Placed in its row at once (the layout tick keeps it there).
  if (auto* rect = engine::RectTransform::of(*button)) {
    rect->set_size_delta({0, kRowStep});
    rect->set_anchored_position({0, kFirstRowY - kRowStep * float(discoveredGames.size())});
  }
  entry->button = button;
  if (engine::GameObject* text = button->find_child("Text")) entry->tx = text->get_component<engine::Text>();
  if (auto* connect = button->get_component<MConnectButton>()) connect->ip = connect_to;
  if (auto* image = button->get_component<engine::Image>(); image && !have_normal_colours_) {
    normal_top_ = image->color();
    normal_bottom_ = image->gradient_color;
    have_normal_colours_ = true;
  }
  return entry;
}

void NetworkDiscoveryTrigger::add_online_entry(size_t index) {
  const std::string& host = OnlineServers[index];
  GameEntry entry = new_entry(kUnresolved, host);
  entry->timeout = 1;
  entry->data = "-";
  set_caption(*entry, online_caption(host));
  look_up(*entry, host);
  Servers.push_back(entry);
  discoveredGames.push_back(entry);
  size_content();
}

// A name look-up runs in the background; the entry and OnlineServersIP take its result
// when it is done (follow_lookups), so a slow network never holds the lobby up.
void NetworkDiscoveryTrigger::look_up(DiscoveredGame& entry, const std::string& host_name) {
  if (!entry.lookup) entry.lookup = discovery_network(engine()).look_up(host_name);
}

void NetworkDiscoveryTrigger::follow_lookups() {
  for (const GameEntry& entry : Servers) {
    if (!entry->lookup || !entry->lookup->done()) continue;
    std::string address = entry->lookup->address();
    if (address.empty()) address = kUnresolved;
    entry->lookup.reset();
    const auto* connect = entry->button ? entry->button->get_component<MConnectButton>() : nullptr;
    const std::string host = connect ? connect->ip : std::string();
    for (size_t i = 0; i < OnlineServers.size(); ++i)
      if (OnlineServers[i] == host) OnlineServersIP[i] = address;
    // Told once per answer that differs from the last, not at every ping cycle.
    if (!entry->address_logged || entry->address != address) engine::log_info("Corvane address is: " + address);
    entry->address_logged = true;
    entry->address = address;
  }
}

void NetworkDiscoveryTrigger::set_caption(DiscoveredGame& entry, const std::string& caption) {
  if (entry.tx) entry.tx->set_text(caption);
  entry.td = caption;
}

void NetworkDiscoveryTrigger::tint(DiscoveredGame& entry, engine::Color colour) {
  auto* image = entry.button ? entry.button->get_component<engine::Image>() : nullptr;
  if (!image) return;
  if (!have_normal_colours_) {
    image->set_color(colour);
    return;
  }
  // The template's gradient, coloured: its top takes the colour, its bottom a darker one.
  const float shade = normal_top_.r + normal_top_.g + normal_top_.b > 0
                          ? (normal_bottom_.r + normal_bottom_.g + normal_bottom_.b) / (normal_top_.r + normal_top_.g + normal_top_.b)
                          : 1.0f;
  image->set_color(colour);
  image->gradient_color = engine::Color(colour.r * shade, colour.g * shade, colour.b * shade, colour.a);
}

bool NetworkDiscoveryTrigger::is_online_address(const std::string& address) const {
  return std::find(OnlineServersIP.begin(), OnlineServersIP.end(), address) != OnlineServersIP.end();
}

// The list's container grows with the entries so that a scroll view can show them all.
void NetworkDiscoveryTrigger::size_content() {
  auto* rect = Content ? engine::RectTransform::of(*Content) : nullptr;
  if (!rect) return;
  engine::Vec2 size = rect->size_delta();
  size.y = -kFirstRowY + kRowStep * float(discoveredGames.size());
  rect->set_size_delta(size);
}

// ---- LAN advertisements ------------------------------------------------------------------

void NetworkDiscoveryTrigger::on_frame() {
  follow_lookups();
  if (!listener_) return;
  if (auto heard = listener_->take())
    OnReceivedBroadcast(std::move(heard->text), heard->sender + ":" + std::to_string(kGamePort));
}

void NetworkDiscoveryTrigger::OnReceivedBroadcast(std::string data, std::string fromAddress) {
  const std::string ip = address_part(fromAddress);
  const EntryCaption caption = caption_for_advertisement(data, CC);
  auto show = [&](DiscoveredGame& entry) {
    entry.timeout = kLanTimeout;
    set_caption(entry, caption.text);
    switch (caption.look) {
      case EntryLook::Normal:
        if (have_normal_colours_) tint(entry, normal_top_);
        break;
      case EntryLook::Ended: tint(entry, kEndedTint); break;
      case EntryLook::Outdated: tint(entry, kGreyTint); break;
    }
  };
  bool matched = false;
  for (const GameEntry& entry : discoveredGames) {
    if (entry->address != ip) continue;
    show(*entry);
    matched = true;
  }
  if (matched) return;
  GameEntry entry = new_entry(ip, ip);
  entry->data = data;
  show(*entry);
  discoveredGames.push_back(entry);
  size_content();
}

// ---- the layout tick -------------------------------------------------------------------

void NetworkDiscoveryTrigger::UpdateButtons() {
  for (const GameEntry& gone : ToDestroy) {
    if (gone->button) engine::destroy(gone->button.get());
    std::erase(discoveredGames, gone);
  }
  if (!ToDestroy.empty()) size_content();
  ToDestroy.clear();
  float y = kFirstRowY;
  for (const GameEntry& entry : discoveredGames) {
    if (!is_online_address(entry->address)) {
      entry->timeout -= 1;
      if (entry->timeout < 1) ToDestroy.push_back(entry);
    }
    if (auto* rect = entry->button ? engine::RectTransform::of(*entry->button) : nullptr) rect->set_anchored_position({0, y});
    y -= kRowStep;
  }
}

// ---- latency -----------------------------------------------------------------------------

void NetworkDiscoveryTrigger::PingServers() {
  for (const GameEntry& entry : Servers) start_routine(GetPing(entry));
}

engine::Routine NetworkDiscoveryTrigger::GetPing(GameEntry entry) {
  co_await engine::wait_seconds(0.01);
  // A look-up under way is waited for a little, as if it had been made right here: a server
  // whose name resolves is pinged in the first cycle.
  const double lookup_deadline = engine::game_clock().time() + kLookupPatience;
  while (entry->lookup && engine::game_clock().time() < lookup_deadline) co_await engine::next_frame();
  std::shared_ptr<PendingEcho> echo;
  if (entry->address != kUnresolved) echo = discovery_network(engine()).echo(entry->address);
  if (entry->address == kUnresolved) {
    // Looked up again; the answer is used from the next cycle on.
    if (const auto* connect = entry->button ? entry->button->get_component<MConnectButton>() : nullptr)
      look_up(*entry, connect->ip);
  }
  // The echo has about a second to answer, however long the frames are.
  const double deadline = engine::game_clock().time() + kEchoPatience;
  bool reached = false;
  while (echo) {
    if (echo->done()) {
      reached = engine::game_clock().time() < deadline && echo->time_ms() != -1;
      break;
    }
    if (engine::game_clock().time() >= deadline) break;
    co_await engine::wait_seconds(0.01);
  }
  if (reached) entry->ping = echo->time_ms();
  set_caption(*entry, caption_after_ping(entry->tx ? entry->tx->text() : entry->td,
                                         reached ? std::optional<int>(entry->ping) : std::nullopt));
  tint(*entry, reached ? kReachableTint : kGreyTint);
}

void NetworkDiscoveryTrigger::NatPunch() { engine::log_info("Nat punch not implemented"); }

void NetworkDiscoveryTrigger::describe(engine::ClassBuilder<NetworkDiscoveryTrigger>& c) {
  c.field("GameButton", &NetworkDiscoveryTrigger::GameButton)
      .field("Content", &NetworkDiscoveryTrigger::Content)
      .field("OnlineServers", &NetworkDiscoveryTrigger::OnlineServers)
      .field("OnlineServersIP", &NetworkDiscoveryTrigger::OnlineServersIP)
      .property("ListenPort", &NetworkDiscoveryTrigger::listen_port_setting, &NetworkDiscoveryTrigger::set_listen_port)
      .field("ListenGroup", &NetworkDiscoveryTrigger::ListenGroup)
      .op("UpdateButtons", &NetworkDiscoveryTrigger::UpdateButtons)
      .op("PingServers", &NetworkDiscoveryTrigger::PingServers)
      .op("OnReceivedBroadcast", &NetworkDiscoveryTrigger::OnReceivedBroadcast)
      .op("NatPunch", &NetworkDiscoveryTrigger::NatPunch)
      .op("AddOnlineServer", &NetworkDiscoveryTrigger::AddOnlineServer);
}

}  // namespace lobby

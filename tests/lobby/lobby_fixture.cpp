/*
 * Gives tests a scripted network and a loaded lobby scene. The constructor installs the fake
 * network on the engine; lobby() then loads the scene, replaces its connection link, applies the
 * test's browser settings and runs one frame, after which the other helpers find components by
 * scene path. Look-ups, list fetches and echoes are recorded before their answer table is
 * consulted, so a test can also check requests that stay pending.
 */
#include "lobby_fixture.h"

#include "engine/core/game_object.h"
#include "engine/ui/input_field.h"
#include "lobby/network_manager_link.h"

namespace lobby_test {

// Reading empties the mailbox, so a datagram is handed out once. The mailbox belongs to the
// network, and every listener made from it draws on the same one.
std::optional<lobby::HeardAdvertisement> TestNetwork::Listener::take() { return std::exchange(network_.mailbox, std::nullopt); }

std::unique_ptr<lobby::AdvertisementListener> TestNetwork::listen(int port, const std::string& group, std::string& error) {
  listened_port = port;
  listened_group = group;
  if (refuse_listening) {
    error = "address in use";
    return nullptr;
  }
  return std::make_unique<Listener>(*this);
}

std::shared_ptr<lobby::PendingLookup> TestNetwork::look_up(const std::string& host_name) {
  looked_up.push_back(host_name);
  auto lookup = std::make_shared<Lookup>();
  // The answer is settled at the time of asking: a name added to the table later does not finish a
  // look-up already returned.
  if (auto it = names.find(host_name); it != names.end()) {
    lookup->finished = true;
    lookup->result = it->second;
  }
  return lookup;
}

std::shared_ptr<lobby::PendingListFetch> TestNetwork::fetch_list(const std::string& url, const std::string& etag,
                                                                 const engine::http::ClientTrust&) {
  fetched.push_back(url);
  etags_sent.push_back(etag);
  auto fetch = std::make_shared<ListFetch>();
  if (auto it = lists.find(url.substr(0, url.find("/servers"))); it != lists.end()) {
    fetch->finished = true;
    fetch->code = it->second.status;
    fetch->text = it->second.body;
    fetch->tag = it->second.etag;
  }
  return fetch;
}

std::shared_ptr<lobby::PendingEcho> TestNetwork::echo(const std::string& address) {
  echoed.push_back(address);
  auto echo = std::make_shared<Echo>();
  if (auto it = echo_times.find(address); it != echo_times.end()) {
    echo->finished = true;
    echo->ms = it->second;
  }
  return echo;
}

LobbyTest::LobbyTest() {
  auto& registry = engine::ClassRegistry::instance();
  // The registry outlives a single test, so only the first fixture in the process adds the class.
  if (!registry.find("TestConnection")) registry.add<TestConnection>("TestConnection");
  lobby::set_discovery_network(eng(), &network);
}

// Runs before the member network is destroyed, so the engine drops its pointer while the object
// still exists.
LobbyTest::~LobbyTest() { lobby::set_discovery_network(eng(), nullptr); }

lobby::HubControl& LobbyTest::lobby(std::vector<std::string> online_servers) {
  EXPECT_TRUE(eng().scenes().load_now(3));
  // The test's connection manager stands in for the scene's link to the real one.
  if (engine::GameObject* manager = at("/NetworkManager"); manager && !real_connection_manager) {
    if (auto* link = manager->get_component<lobby::NetworkManagerLink>()) engine::destroy(link);
    manager->add_component<TestConnection>();
  }
  if (auto* b = browser()) {
    b->OnlineServers = std::move(online_servers);
    b->ListServices = list_services;
    // Tests whether a port was given, not its value: 0 is written to the browser, while an unset
    // option keeps the scene's own port.
    if (listen_port) b->ListenPort = *listen_port;
  }
  if (before_first_frame) before_first_frame();
  frames(1);
  lobby::HubControl* h = hub();
  // A reference must be returned, so a missing hub ends the test with an exception.
  if (!h) throw std::runtime_error("the lobby has no HubControl on /HUBControl");
  return *h;
}

lobby::HubControl* LobbyTest::hub() {
  engine::GameObject* o = at("/HUBControl");
  return o ? o->get_component<lobby::HubControl>() : nullptr;
}

lobby::NetworkDiscoveryTrigger* LobbyTest::browser() {
  engine::GameObject* o = at("/Canvas/Browser");
  return o ? o->get_component<lobby::NetworkDiscoveryTrigger>() : nullptr;
}

TestConnection* LobbyTest::connection() {
  engine::GameObject* o = at("/NetworkManager");
  return o ? o->get_component<TestConnection>() : nullptr;
}

std::vector<std::string> LobbyTest::captions() {
  std::vector<std::string> out;
  if (auto* b = browser())
    for (const auto& entry : b->discoveredGames) out.push_back(entry->tx ? entry->tx->text() : "<no caption>");
  return out;
}

// Opens the entry panel for the display at `opened_path`, types `text` and presses Return.
void LobbyTest::type_into_dialog(const std::string& opened_path, const std::string& text) {
  engine::GameObject* display = at(opened_path);
  ASSERT_TRUE(display);
  // The panel is opened through the hub itself; the frame that follows lets it appear before text
  // goes in. A failed ASSERT leaves only this helper, and the calling test carries on.
  hub()->OpenDialog(display->get_component<engine::Text>());
  frames(1);
  ASSERT_TRUE(shown("/Canvas/KeyboardShow"));
  at("/Canvas/KeyboardShow/ViewInput")->get_component<engine::InputField>()->set_text(text);
  press(engine::Key::Return);
}

}  // namespace lobby_test
